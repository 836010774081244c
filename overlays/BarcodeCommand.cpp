#include "overlays/BarcodeCommand.h"

#include "overlays/BarcodeKinds.h"
#include "overlays/CommandFields.h"
#include "platform/AsciiCase.h"
#include "platform/CodePage.h"
#include "platform/MulDiv.h"
#include "platform/SplitString.h"

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace spoolar {

namespace {

constexpr int kUtf8Eci = 26;

struct SymbolDeleter
{
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using SymbolPtr = std::unique_ptr<zint_symbol, SymbolDeleter>;

// The library draws a module 2 x its scale pixels wide (a MaxiCode column 10 x its scale); a
// height is counted in modules.
constexpr double kLibraryPixelsPerModule = 2;
constexpr double kMaxiCodePixelsPerColumn = 10;
constexpr double kLargestLibraryScale = 100;
constexpr double kMillimetresPerInch = 25.4;
// The longest linear part the library takes.
constexpr std::size_t kLinearCapacity = sizeof(zint_symbol::primary) - 1;

struct RenderFailure
{
    BarcodeFailure failure;
    std::string message;
};

bool exceeds(double width, double height, const BarcodeLimits& limits)
{
    // NaN compares false everywhere: it counts as too large.
    const auto side = static_cast<double>(limits.side);
    return !(width <= side && height <= side && width * height <= static_cast<double>(limits.area));
}

// Encodes and rasterises; why not when that fails. A symbol whose modules alone would make it
// larger than the limits is refused before its bitmap is made: the scale and the height come
// from the job, and a scale of 100 would ask for gigabytes.
std::optional<RenderFailure> render(zint_symbol* symbol, const std::string& utf8, double module,
                                    const BarcodeLimits& limits)
{
    ZBarcode_Clear(symbol);
    int result = ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(utf8.data()),
                                 static_cast<int>(utf8.size()));
    if (result < ZINT_ERROR) {
        const double rows = std::max<double>(symbol->rows, symbol->height);
        if (exceeds(symbol->width * module, rows * module, limits))
            return RenderFailure{BarcodeFailure::TooLarge, "Barcode troppo grande per la pagina"};
        result = ZBarcode_Buffer(symbol, 0);
    }
    if (result >= ZINT_ERROR || !symbol->bitmap || symbol->bitmap_width <= 0 ||
        symbol->bitmap_height <= 0) {
        std::string message = symbol->errtxt;
        if (message.empty())
            message = "Errore " + std::to_string(result) + " nella creazione del barcode";
        return RenderFailure{BarcodeFailure::Library, message};
    }
    if (exceeds(symbol->bitmap_width, symbol->bitmap_height, limits))
        return RenderFailure{BarcodeFailure::TooLarge, "Barcode troppo grande per la pagina"};
    return std::nullopt;
}

} // namespace

std::optional<BarcodeRequest> parseBarcodeCommand(std::string_view parameter)
{
    const std::vector<std::string> fields = SplitString(parameter, ";", SplitTrim::Trim);
    if (fields.size() != 6 && fields.size() != 8)
        return std::nullopt;
    BarcodeRequest r;
    r.kindKey = upperAscii(fields[0]);
    r.data = fields[1];
    r.linear = fields[2];
    r.scale = leadingNumber(fields[3]);
    r.heightMm = integerField(fields[4], 15);
    r.showText = integerField(fields[5], 1) != 0;
    if (fields.size() == 8) {
        r.positioned = true;
        r.xMm = integerField(fields[6], 0);
        r.yMm = integerField(fields[7], 0);
    }
    return r;
}

std::string barcodeData(int kind, std::string_view data)
{
    if (kind != kQrCodeKind)
        return std::string(data);
    std::string out;
    for (const char c : data) {
        if (c == ' ' && !out.empty() && out.back() == ' ')
            continue;
        out += c;
    }
    return out;
}

std::int32_t barcodeModuleUnits(int kind, double scale, std::int32_t dpi)
{
    const double factor = scale > 0 ? scale : 1; // also for NaN
    const double units = factor * minimumModuleMm(kind) * std::max(dpi, 1) / kMillimetresPerInch;
    // Rounded up, so that scale 1 is never below the minimum; a hair of tolerance keeps an exact
    // product from rounding up one more unit.
    const double whole = std::ceil(units - 1e-9);
    if (!(whole < static_cast<double>(std::numeric_limits<std::int32_t>::max())))
        return std::numeric_limits<std::int32_t>::max();
    return std::max(1, static_cast<std::int32_t>(whole));
}

BarcodeRendering renderBarcode(const BarcodeSymbol& request, const BarcodeLimits& limits)
{
    BarcodeRendering out;
    const int kind = request.kind;
    const std::int32_t module = barcodeModuleUnits(kind, request.scale, request.dpi);
    const int symbology = barcodeKind(kind).symbology;
    const double libraryModule =
        symbology == BARCODE_MAXICODE ? kMaxiCodePixelsPerColumn : kLibraryPixelsPerModule;
    // A module alone larger than the limits, or past the largest magnification of the library
    // (whose modules of 200 pixels already make a symbol of many centimetres).
    if (module > limits.side || module / libraryModule > kLargestLibraryScale) {
        out.failure = BarcodeFailure::TooLarge;
        out.error = "Barcode troppo grande per la pagina";
        return out;
    }
    SymbolPtr symbol(ZBarcode_Create());
    if (!symbol) {
        out.failure = BarcodeFailure::Library;
        out.error = "Memoria insufficiente per il barcode";
        return out;
    }
    symbol->symbology = symbology;
    symbol->show_hrt = request.showText ? 1 : 0;
    symbol->scale = static_cast<float>(module / libraryModule);
    symbol->height = static_cast<float>(request.heightUnits) / static_cast<float>(module);
    symbol->input_mode = UNICODE_MODE;
    symbol->eci = kind == kQrCodeKind ? kUtf8Eci : 0;
    if (isCompositeKind(kind)) {
        const std::string linear = ansiToUtf8(request.linear);
        if (linear.size() > kLinearCapacity) {
            out.failure = BarcodeFailure::Library;
            out.error = "Parte lineare del barcode composito troppo lunga (massimo " +
                        std::to_string(kLinearCapacity) + " caratteri)";
            return out;
        }
        std::memcpy(symbol->primary, linear.c_str(), linear.size() + 1);
    }
    const std::string utf8 = ansiToUtf8(barcodeData(kind, request.data));

    if (auto failed = render(symbol.get(), utf8, module, limits)) {
        out.failure = failed->failure;
        out.error = failed->message;
        return out;
    }
    const std::int32_t heightUnits = request.heightUnits;
    if (isHeightCorrectedKind(kind) && heightUnits > 0) {
        const std::int32_t ratio = MulDiv(symbol->bitmap_height, 1, heightUnits);
        // A ratio of 1 would render the same again; below 1 there is nothing to divide by.
        if (ratio > 1) {
            symbol->height = static_cast<float>(heightUnits) / ratio / static_cast<float>(module);
            if (auto failed = render(symbol.get(), utf8, module, limits)) {
                out.failure = failed->failure;
                out.error = failed->message;
                return out;
            }
        }
    }
    const int w = symbol->bitmap_width;
    const int h = symbol->bitmap_height;
    QImage image(w, h, QImage::Format_RGB888);
    if (image.isNull()) {
        out.failure = BarcodeFailure::Library;
        out.error = "Memoria insufficiente per il barcode";
        return out;
    }
    for (int y = 0; y < h; ++y)
        std::memcpy(image.scanLine(y), symbol->bitmap + static_cast<std::size_t>(y) * w * 3,
                    static_cast<std::size_t>(w) * 3);
    out.image = std::move(image);
    return out;
}

} // namespace spoolar
