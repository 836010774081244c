/*
 * Reads and writes ProgramSettings in an INI file through one table, kKeys, that pairs each
 * section and key with its kind and a function returning a reference to the matching field. load
 * and save walk the same table, and a default-built ProgramSettings supplies the value of any key
 * that is missing. The password is kept as hex text of its bytes XORed with a fixed key.
 * passwordAsStored records what the file holds, so save rewrites the password only when it was
 * changed. The extra keys of section EMULAZIONE are read as a list of name and mode pairs, and a
 * file that holds a password is opened to its owner only.
 */
#include "app/Settings.h"

#include "platform/AsciiCase.h"
#include "platform/IniFile.h"
#include "platform/WinPath.h"

#include <array>
#include <cctype>
#include <sys/stat.h>
#include <variant>

namespace spoolar {

namespace {

// A plain function pointer: the captureless lambdas of kKeys convert to it, so one table can reach
// the same field of any ProgramSettings, both the one being loaded and the defaults.
template <class T> using Field = T& (*)(ProgramSettings&);

struct BoolKey
{
    Field<bool> field;
};
struct IntKey
{
    Field<std::int32_t> field;
};
struct TextKey
{
    Field<std::string> field;
};
// Text stored through encodeHiddenText.
struct HiddenTextKey
{
    Field<std::string> field;
};

struct SettingKey
{
    std::string_view section;
    std::string_view key;
    // The alternative held here picks how the value is read and written; HiddenTextKey differs
    // from TextKey only by the hex encoding.
    std::variant<BoolKey, IntKey, TextKey, HiddenTextKey> type;
    // Neither load nor save reads this text.
    std::string_view meaning;
};

// Merges several lambdas into one visitor for std::visit; the deduction guide below lets
// Overloaded{...} take its bases from the lambdas' types.
template <class... F> struct Overloaded : F...
{
    using F::operator()...;
};
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// Every key of the settings file, in the order in which save() writes them. The default of
// each key is the value of its field in a default-made ProgramSettings.
const std::array<SettingKey, 21> kKeys{{
    {"PREVIEW", "Fascicola", BoolKey{[](ProgramSettings& s) -> bool& { return s.fascicola; }},
     "collate copies (CKB_Fascicola, menu item Fascicola); default 0"},
    {"PREVIEW", "Chart", BoolKey{[](ProgramSettings& s) -> bool& { return s.previewChart; }},
     "preview chart jobs (CKB_PreviewGrafici, menu item PreviewGrafici); default 0"},
    {"PREVIEW", "OutputGrafico",
     BoolKey{[](ProgramSettings& s) -> bool& { return s.previewGraphic; }},
     "preview printed jobs (CKB_PreviewStampe, menu item PreviewStampe); default 0"},
    {"PREVIEW", "OutputPDF", BoolKey{[](ProgramSettings& s) -> bool& { return s.previewPdf; }},
     "preview PDF jobs (CKB_PreviewPDF, menu item PreviewPDF); default 0"},
    {"FONT", "TipoFont", IntKey{[](ProgramSettings& s) -> std::int32_t& { return s.fontIndex; }},
     "item of CBX_Font: 0 Bitstream Vera Sans Mono, 1 Consolas, 2 Courier New; default 2"},
    {"FONT", "PercFontsizeBitstream", IntKey{[](ProgramSettings& s) -> std::int32_t& {
         return s.fontPercent.PercFontsizeBitstream;
     }},
     "font size percentage for Bitstream Vera Sans Mono; default 12"},
    {"FONT", "PercFontsizeConsolas",
     IntKey{[](ProgramSettings& s) -> std::int32_t& { return s.fontPercent.PercFontsizeConsolas; }},
     "font size percentage for Consolas; default 11"},
    {"FONT", "PercFontsizeCourier",
     IntKey{[](ProgramSettings& s) -> std::int32_t& { return s.fontPercent.PercFontsizeCourier; }},
     "font size percentage for Courier New; default 6"},
    {"FONT", "PercItalicoBitstream",
     IntKey{[](ProgramSettings& s) -> std::int32_t& { return s.fontPercent.PercItalicoBitstream; }},
     "italic percentage for Bitstream Vera Sans Mono; default 0"},
    {"FONT", "PercItalicoConsolas",
     IntKey{[](ProgramSettings& s) -> std::int32_t& { return s.fontPercent.PercItalicoConsolas; }},
     "italic percentage for Consolas; default 0"},
    {"FONT", "PercItalicoCourier",
     IntKey{[](ProgramSettings& s) -> std::int32_t& { return s.fontPercent.PercItalicoCourier; }},
     "italic percentage for Courier New; default 0"},
    {"PDF", "PDFType", IntKey{[](ProgramSettings& s) -> std::int32_t& { return s.pdfType; }},
     "item of CBX_PDFType: 0 PDF, 1 PDF/A-1a, 2 PDF/A-1b; default 0"},
    {"EMULAZIONE", "Modo",
     TextKey{[](ProgramSettings& s) -> std::string& { return s.emulationMode; }},
     "how spooled jobs are read: PRNCONTR (the control codes, the default) or ESCP"},
    {"REMOTESPOOL", "FTPPath",
     TextKey{[](ProgramSettings& s) -> std::string& { return s.ftpPath; }},
     "remote folder of the remote spool; empty (the default) switches it off"},
    {"REMOTESPOOL", "Passive", BoolKey{[](ProgramSettings& s) -> bool& { return s.passive; }},
     "passive mode of the remote spool's FTP client; default 1"},
    {"REMOTESPOOL", "Host", TextKey{[](ProgramSettings& s) -> std::string& { return s.host; }},
     "FTP server of the remote spool; default empty"},
    {"REMOTESPOOL", "Port", IntKey{[](ProgramSettings& s) -> std::int32_t& { return s.port; }},
     "FTP control port of the remote spool; default 21"},
    {"REMOTESPOOL", "User", TextKey{[](ProgramSettings& s) -> std::string& { return s.user; }},
     "FTP user of the remote spool; default empty"},
    {"REMOTESPOOL", "Password",
     HiddenTextKey{[](ProgramSettings& s) -> std::string& { return s.password; }},
     "FTP password of the remote spool, obfuscated (encodeHiddenText); default empty"},
    {"REMOTESPOOL", "VerificaCertificato",
     BoolKey{[](ProgramSettings& s) -> bool& { return s.verifyCertificate; }},
     "check the FTP server's certificate; default 1 (0 accepts any server)"},
    {"REMOTESPOOL", "Certificato",
     TextKey{[](ProgramSettings& s) -> std::string& { return s.caFile; }},
     "certificate file that the server's certificate must chain to (a self-signed server's "
     "own certificate); default empty: the system's store"},
}};

// The fixed key of the password obfuscation. Changing it makes stored passwords unreadable.
constexpr std::string_view kHiddenTextKey = "Sp00l4r-Qv0r-R3m0t3";

// Gives the value 0–15 of a hex digit in either case, and -1 for any other character so that
// decoding can reject it.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

void ProgramSettings::load(const std::filesystem::path& file)
{
    const TIniFile ini(file);
    // Supplies the fallback for each key that is absent or that the file cannot give.
    ProgramSettings defaults;
    for (const SettingKey& key : kKeys) {
        std::visit(Overloaded{
                       [&](const BoolKey& k) {
                           k.field(*this) = ini.ReadBool(key.section, key.key, k.field(defaults));
                       },
                       [&](const IntKey& k) {
                           k.field(*this) =
                               ini.ReadInteger(key.section, key.key, k.field(defaults));
                       },
                       [&](const TextKey& k) {
                           k.field(*this) = ini.ReadString(key.section, key.key, k.field(defaults));
                       },
                       [&](const HiddenTextKey& k) {
                           // A value that is not valid hexadecimal cannot be a stored
                           // password: the default (empty) applies.
                           const std::string stored = ini.ReadString(key.section, key.key, {});
                           // A missing key reads as empty text, which decodes to an empty
                           // password.
                           k.field(*this) = decodeHiddenText(stored).value_or(k.field(defaults));
                       },
                   },
                   key.type);
    }
    // The Port key takes any integer, so 0 or 70000 from a hand-edited file falls back to 21.
    if (port < 1 || port > 65535)
        port = defaults.port;
    // Cleared first, so that loading again does not append to an earlier list.
    printerEmulationModes.clear();
    for (const std::string& key : ini.ReadSection("EMULAZIONE"))
        if (!equalsNoCase(key, "Modo"))
            printerEmulationModes.emplace_back(key, ini.ReadString("EMULAZIONE", key, {}));
    // Remembers what the file holds now, so that save() can tell whether the password was changed.
    passwordAsStored = password;
}

bool ProgramSettings::save(const std::filesystem::path& file) const
{
    TIniFile ini(file);
    // The Field functions need a non-const ProgramSettings, and save is const, so it reads from a
    // copy.
    ProgramSettings values = *this;
    bool stored = true;
    for (const SettingKey& key : kKeys) {
        // One failed write makes the result false, but the remaining keys are still written.
        stored &= std::visit(Overloaded{
                                 [&](const BoolKey& k) {
                                     return ini.WriteBool(key.section, key.key, k.field(values));
                                 },
                                 [&](const IntKey& k) {
                                     return ini.WriteInteger(key.section, key.key, k.field(values));
                                 },
                                 [&](const TextKey& k) {
                                     return ini.WriteString(key.section, key.key, k.field(values));
                                 },
                                 [&](const HiddenTextKey& k) {
                                     // Left as another program may have stored it, unless
                                     // this one changed it.
                                     if (k.field(values) == passwordAsStored &&
                                         ini.ValueExists(key.section, key.key))
                                         return true;
                                     return ini.WriteString(key.section, key.key,
                                                            encodeHiddenText(k.field(values)));
                                 },
                             },
                             key.type);
    }
    // The password is only obfuscated: the file that holds one is for its owner's eyes only.
    const std::string storedPassword = ini.ReadString("REMOTESPOOL", "Password", {});
    // This reads what the INI holds after the writes, so a password left untouched in the file
    // also restricts access.
    if (!storedPassword.empty())
        ini.setAccess(TIniFile::Access::OwnerOnly);
    // UpdateFile runs before `stored` is looked at, so the writes that did succeed still reach the
    // disk.
    if (!ini.UpdateFile() || !stored)
        return false;
    // A file an earlier version wrote for everyone is closed now, even when unchanged.
    struct stat st
    {
    };
    // Acts only when group or other permission bits are set (mode & 077); a failed chmod makes
    // save report false even though the content was written.
    if (!storedPassword.empty() && ::stat(file.c_str(), &st) == 0 && (st.st_mode & 077) != 0 &&
        ::chmod(file.c_str(), 0600) != 0)
        return false;
    // Assigned inside a const method, so it is a mutable member; a stored value that does not
    // decode gives an empty string.
    passwordAsStored = decodeHiddenText(storedPassword).value_or(std::string());
    return true;
}

std::string ProgramSettings::fontName() const
{
    return fontNameOf(fontIndex);
}

PrintEmulation ProgramSettings::printEmulation() const
{
    return printEmulationOf(emulationMode);
}

PrintEmulation printEmulationOf(std::string_view mode)
{
    // Only "ESCP", in any case, selects ESC/P; an empty, unknown or misspelled mode gives control
    // codes.
    return equalsNoCase(mode, "ESCP") ? PrintEmulation::Escp : PrintEmulation::ControlCodes;
}

std::string fontNameOf(std::int32_t fontIndex)
{
    switch (fontIndex) {
    case 0:
        return "Bitstream Vera Sans Mono";
    case 1:
        return "Consolas";
    default:
        // 2, and any index the combo box does not have (a hand-edited file): the default
        // font, so a job is never laid out with a family that does not exist.
        return "Courier New";
    }
}

std::filesystem::path settingsFilePath(const PathMapper& paths)
{
    // The file is spoolar.ini in the program's home folder, passed through resolveCaseInsensitive
    // before use.
    return resolveCaseInsensitive(paths.programHome() / "spoolar.ini");
}

// Each byte is XORed with the key byte at position i modulo the key length and written as two
// uppercase hex digits, e.g. a result of 0x3C gives "3C". The output is twice as long as the
// input, and empty input gives empty output.
std::string encodeHiddenText(std::string_view plain)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(plain.size() * 2);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const auto byte = static_cast<unsigned char>(plain[i]) ^
                          static_cast<unsigned char>(kHiddenTextKey[i % kHiddenTextKey.size()]);
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0x0F]);
    }
    return hex;
}

// Inverse of encodeHiddenText: an odd length or any non-hex character gives no value. Lowercase
// digits are accepted, so "3c" decodes like "3C".
std::optional<std::string> decodeHiddenText(std::string_view hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string plain;
    plain.reserve(hex.size() / 2);
    // Reading hex[i + 1] stays inside the text because its length was checked to be even.
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]);
        const int low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // The byte index i / 2 picks the same key byte that encoding used for this position.
        const std::size_t index = i / 2;
        plain.push_back(static_cast<char>(
            (high << 4 | low) ^
            static_cast<unsigned char>(kHiddenTextKey[index % kHiddenTextKey.size()])));
    }
    return plain;
}

} // namespace spoolar
