#pragma once
#include <QImage>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace spoolar {

// A barcode command of a job: "kind;data;linear;scale;height mm;show text[;x mm;y mm]". The
// third field is read by the composite kinds only, as the data of their linear symbol.
struct BarcodeRequest
{
    std::string kindKey; // field 1 in upper case, blanks inside kept
    std::string data;    // Windows-1252
    std::string linear;  // the third field
    double scale = 0;
    std::int32_t heightMm = 15;
    bool showText = true;
    bool positioned = false; // the 8-field form
    std::int32_t xMm = -1;
    std::int32_t yMm = 0;
};

// The command's fields; nothing unless there are exactly 6 or 8.
std::optional<BarcodeRequest> parseBarcodeCommand(std::string_view parameter);

// The data a kind encodes: for QR Code every run of blanks becomes one blank.
std::string barcodeData(int kind, std::string_view data);

enum class BarcodeFailure
{
    None,
    Library, // the library could not encode or render the data
    TooLarge // the symbol would be larger than the limits
};

// A symbol rendered as a bitmap, one pixel per device unit, or why there is none.
struct BarcodeRendering
{
    QImage image;
    BarcodeFailure failure = BarcodeFailure::None;
    std::string error; // the message, set with every failure
};

// The largest symbol that may be made, in device units: no side longer, no larger area.
struct BarcodeLimits
{
    std::int64_t side = 10000;
    std::int64_t area = 100'000'000;
};

// Device units per module of a kind at a scale and a resolution (dots per inch): scale 1 is the
// kind's smallest module rounded up to whole units, other scales multiply it; a scale that is
// not a positive number counts as 1. Never less than one unit.
std::int32_t barcodeModuleUnits(int kind, double scale, std::int32_t dpi);

// What to draw: a kind of the kind list, its data, and its size at the target's resolution.
struct BarcodeSymbol
{
    int kind = 0;
    std::string_view data;   // Windows-1252
    std::string_view linear; // the linear symbol's data, for the composite kinds
    double scale = 1;
    std::int32_t heightUnits = 0;
    bool showText = true;
    std::int32_t dpi = 600;
};

// Renders a symbol (the data sent as UTF-8; QR Code with the UTF-8 extended channel
// interpretation) with modules of barcodeModuleUnits() and bars of the height asked for. Kinds
// whose height is corrected are rendered a second time at the height divided by the ratio of
// the first rendering's height to the one asked for (when that ratio is 2 or more). A symbol
// larger than the limits is refused, before its bitmap is made when its modules tell.
BarcodeRendering renderBarcode(const BarcodeSymbol& request, const BarcodeLimits& limits = {});

} // namespace spoolar
