/*
 * Reads a letterhead definition from an INI file into global sizes and a list of elements.
 * Elements follow the order of the INI file's sections. A section whose name contains the text
 * marker becomes a text element, one with the picture marker becomes a picture, and any other
 * section is skipped. A picture's stored path is cut down to its file name and looked up in the
 * letterhead's own folder.
 */
#include "overlays/LetterheadFile.h"

#include "overlays/PictureFiles.h"
#include "platform/AsciiCase.h"
#include "platform/IniFile.h"
#include "platform/WinPath.h"

namespace spoolar {

LetterheadSection letterheadSectionKind(std::string_view section)
{
    // This is a substring match anywhere in the name. The text marker is tested first, so a name
    // holding both markers becomes a text.
    if (section.find("Testo") != std::string_view::npos)
        return LetterheadSection::Text;
    if (section.find("Immagine") != std::string_view::npos)
        return LetterheadSection::Picture;
    return LetterheadSection::Other;
}

std::string fileNamePart(std::string_view path)
{
    // Keeps what follows the last backslash, slash or colon: "C:\x\logo.png" and "C:logo.png" both
    // give "logo.png". A path ending in a separator gives an empty name.
    const std::size_t cut = path.find_last_of("\\/:");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

bool countsAsJpeg(const std::filesystem::path& picture)
{
    const std::string lower = lowerAscii(picture.string());
    // Matches anywhere in the lowercased path, not only at its end, so "a.jpg.png" also counts.
    return lower.find(".jpg") != std::string::npos || lower.find(".jpeg") != std::string::npos;
}

LetterheadFile LetterheadFile::read(const std::filesystem::path& hostFile)
{
    const TIniFile ini(hostFile);
    LetterheadFile def;
    def.horizSize = ini.ReadInteger("Global", "HorizSize", 800);
    def.footerSize = ini.ReadInteger("Global", "FooterSize", 244);
    for (const std::string& section : ini.ReadSections()) {
        switch (letterheadSectionKind(section)) {
        case LetterheadSection::Text: {
            LetterheadText t;
            t.footer = ini.ReadBool(section, "Footer", false);
            t.top = ini.ReadInteger(section, "Top", 0);
            t.left = ini.ReadInteger(section, "Left", 0);
            t.text = ini.ReadString(section, "Text", "");
            t.fontName = ini.ReadString(section, "FontName", "Tahoma");
            t.fontSize = ini.ReadInteger(section, "FontSize", 8);
            // The stored integer becomes the colour as is, including any high byte.
            t.fontColor = static_cast<TColor>(ini.ReadInteger(section, "FontColor", 0));
            t.fontBold = ini.ReadBool(section, "FontBold", false);
            t.fontItalic = ini.ReadBool(section, "FontItalic", false);
            def.elements.emplace_back(std::move(t));
            break;
        }
        case LetterheadSection::Picture: {
            LetterheadPicture p;
            p.footer = ini.ReadBool(section, "Footer", false);
            p.top = ini.ReadInteger(section, "Top", 0);
            p.left = ini.ReadInteger(section, "Left", 0);
            p.width = ini.ReadInteger(section, "Width", 100);
            p.height = ini.ReadInteger(section, "Height", 100);
            p.imageFile = ini.ReadString(section, "ImageFile", "");
            // Any folder in the stored path is dropped. An empty name leaves the file empty.
            const std::string name = fileNamePart(p.imageFile);
            if (!name.empty())
                p.file = resolveCaseInsensitive(hostFile.parent_path() / name);
            // The picture lies in the letterhead's folder; a link that leads elsewhere counts
            // as no picture.
            if (!p.file.empty() && !liesInside(p.file, hostFile.parent_path()))
                p.file.clear();
            // The picture is kept even when it has no file; drawing code that tests the file skips
            // it.
            def.elements.emplace_back(std::move(p));
            break;
        }
        case LetterheadSection::Other:
            break;
        }
    }
    return def;
}

} // namespace spoolar
