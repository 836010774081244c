#pragma once
#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace spoolar {

// What the positions of PRNCONTR.COD do (line n of the file is position n - 1). The positions
// not named here (9, 10, 17 to 20, 24 to 31, 33) are recognised and swallowed without effect,
// so that a sequence the engine does not emulate is removed whole.
enum class ControlCode : int
{
    FormFeed = 0,
    Pica = 1,
    Elite = 2,
    ItalicOn = 3,
    ItalicOff = 4,
    CondensedOff = 5,
    CondensedOn = 6,
    BoldOn = 7,
    BoldOff = 8,
    DoubleWidthOn = 11,
    DoubleWidthOff = 12,
    DoubleWidthOnAlternative = 13,
    DoubleWidthOffAlternative = 14,
    BoldOnAlternative = 15,
    BoldOffAlternative = 16,
    SuperscriptOn = 21,
    SubscriptOn = 22,
    ScriptsOff = 23, // superscript and subscript off
    Centring = 32,   // two prefix bytes and two placeholders; one parameter byte in the stream
};

// The 34 printer control sequences of the producing programs, one per line of PRNCONTR.COD.
// The engine knows what each position means; the bytes are deployment data.
class ControlCodes
{
public:
    static constexpr int kCount = 34;
    static constexpr std::size_t kMaxLength = 18;

    ControlCodes() = default;

    // Reads up to 34 lines (LF, CR LF read as LF); lines longer than 18 bytes are cut.
    // A file that cannot be read leaves every entry empty.
    static ControlCodes fromFile(const std::filesystem::path& file);
    // PRNCONTR.COD from the current folder, else the folders of PATH; none found: all empty.
    static ControlCodes fromSearchPath();

    const std::string& entry(int index) const { return m_entries[static_cast<std::size_t>(index)]; }
    const std::string& entry(ControlCode code) const { return entry(static_cast<int>(code)); }
    void setEntry(int index, std::string bytes);
    void setEntry(ControlCode code, std::string bytes)
    {
        setEntry(static_cast<int>(code), std::move(bytes));
    }

    struct Match
    {
        int index = -1;         // 0..33, or -1
        std::size_t length = 0; // bytes consumed from the position

        bool found() const { return index >= 0; }
        // What the matched position does (a recognised position without effect has no name).
        ControlCode code() const { return static_cast<ControlCode>(index); }
    };
    // The first entry, in index order, whose bytes stand at pos. The centring entry compares its
    // prefix (all but its two placeholder bytes) and consumes the prefix plus one parameter byte.
    Match matchAt(std::string_view line, std::size_t pos) const;

    // The prefix length of the centring entry (0 when it cannot match).
    std::size_t centringPrefixLength() const;

private:
    std::array<std::string, kCount> m_entries;
};

} // namespace spoolar
