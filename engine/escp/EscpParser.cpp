/*
 * Splits an ESC/P job into tokens, one per call of next(): a single control byte (below 0x20 or
 * DEL), a single printable byte, or an ESC command with its parameter and data bytes. The byte
 * after ESC picks a layout from a compile-time table of 256 entries, and the layout's shape says
 * how to find the command's length, whether it is a fixed count, a length prefix, a column count
 * times bytes per column, a terminated list or a compressed raster body. Compressed raster bodies
 * are measured by walking their run-length counters or their TIFF commands with tiffCommand(). A
 * command cut short by the end of the stream moves the position to the end, so it and every byte
 * after it yield no token.
 */
#include "engine/escp/EscpParser.h"

#include <array>

namespace spoolar::escp {

namespace {
constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kDel = 0x7F;

using Shape = ParameterShape;

// Every letter starts as Unknown with count 0; only the letters listed below get a shape, and each
// entry keeps its own letter so a lookup returns a complete layout.
constexpr std::array<CommandLayout, 256> makeTable()
{
    std::array<CommandLayout, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), Shape::Unknown, 0};
    auto fixed = [&](char letter, std::uint16_t count) {
        table[static_cast<std::uint8_t>(letter)] = {static_cast<std::uint8_t>(letter), Shape::Fixed,
                                                    count};
    };
    auto shaped = [&](char letter, Shape shape, std::uint16_t count = 0) {
        table[static_cast<std::uint8_t>(letter)] = {static_cast<std::uint8_t>(letter), shape,
                                                    count};
    };
    // Without parameters.
    for (char c : {'\x0E', '\x0F', '#', '0', '1', '2', '4', '5', '6', '7', '8', '9', '<',
                   '=',    '>',    '@', 'E', 'F', 'G', 'H', 'M', 'O', 'P', 'T', 'g'})
        fixed(c, 0);
    // One parameter byte.
    for (char c :
         {'\x19', ' ', '!', '%', '+', '-', '/', '3', 'A', 'I', 'J', 'N', 'Q', 'R', 'S', 'U',
          'W',    'a', 'h', 'i', 'j', 'k', 'l', 'm', 'p', 'q', 'r', 's', 't', 'w', 'x'})
        fixed(c, 1);
    // Two parameter bytes each.
    for (char c : {'$', '?', '\\', 'c', 'e', 'f'})
        fixed(c, 2);
    // ESC : and ESC X take three parameter bytes.
    fixed(':', 3);
    fixed('X', 3);
    // ESC ( is followed by a sub-letter and a two-byte length of the bytes that come after it.
    shaped('(', Shape::LengthPrefixed);
    shaped('K', Shape::ColumnImage);
    shaped('L', Shape::ColumnImage);
    shaped('Y', Shape::ColumnImage);
    shaped('Z', Shape::ColumnImage);
    shaped('*', Shape::SelectImage);
    shaped('^', Shape::NineDotImage);
    // For terminated lists the count is the most values the list holds: 16 for ESC B and ESC b, 32
    // for ESC D.
    shaped('B', Shape::NulTerminated, 16);
    shaped('D', Shape::NulTerminated, 32);
    shaped('b', Shape::NulTerminated, 16);
    shaped('C', Shape::PageLength);
    shaped('&', Shape::UserCharacters);
    shaped('.', Shape::Raster);
    return table;
}

constexpr std::array<CommandLayout, 256> kCommands = makeTable();

// Little-endian 16-bit value at `at`; the caller must have checked that two bytes are there. Bytes
// 0x10 0x02 give 16 + 512 = 528.
std::size_t word(std::string_view s, std::size_t at)
{
    return static_cast<std::uint8_t>(s[at]) + 256u * static_cast<std::uint8_t>(s[at + 1]);
}

// The length of a TIFF-compressed raster stream: up to its EXIT command inclusive, or up to a
// byte that is no command of the stream (the mode ends there, and the byte is read as what it
// is outside it); nothing when the stream ends first.
std::optional<std::size_t> tiffStreamLength(std::string_view s)
{
    std::size_t i = 0;
    while (true) {
        const auto command = tiffCommand(s.substr(i));
        if (!command)
            return std::nullopt;
        // The unknown byte is left out of the length, so the parser reads it as an ordinary token
        // after the raster command.
        if (command->kind == TiffCommand::Kind::Unknown)
            return i;
        i += command->length;
        if (command->kind == TiffCommand::Kind::Exit)
            return i;
    }
}

// The length of run-length compressed data that decodes to `decoded` bytes.
std::optional<std::size_t> runLengthDataLength(std::string_view s, std::size_t decoded)
{
    // A counter below 128 is followed by counter + 1 literal bytes; a counter of 128 or above is
    // followed by one byte repeated 257 - counter times. Counter 2 takes 4 bytes and yields 3;
    // counter 0xFE takes 2 bytes and yields 3.
    std::size_t i = 0;
    std::size_t produced = 0;
    while (produced < decoded) {
        if (i >= s.size())
            return std::nullopt;
        const auto counter = static_cast<std::uint8_t>(s[i++]);
        if (counter < 128) {
            i += counter + 1u;
            produced += counter + 1u;
        } else {
            i += 1;
            produced += 257u - counter;
        }
    }
    // A literal run can point past the end of the data without the loop noticing, so the end is
    // checked again here.
    if (i > s.size())
        return std::nullopt;
    return i;
}
} // namespace

// Any byte is a valid index; letters without a layout come back as Unknown.
CommandLayout commandLayout(std::uint8_t letter)
{
    return kCommands[letter];
}

std::optional<TiffCommand> tiffCommand(std::string_view s)
{
    using Kind = TiffCommand::Kind;
    // Nothing is returned only when the data is too short. A byte that is no command comes back as
    // Unknown with length 0.
    if (s.empty())
        return std::nullopt;
    const auto b = static_cast<std::uint8_t>(s[0]);
    const int low = b & 0x0F;
    TiffCommand command;
    command.length = 1;
    // A count or amount in the 1 or 2 bytes after the command, least significant first.
    auto counted = [&](Kind kind, bool isSigned) -> std::optional<TiffCommand> {
        const auto n = static_cast<std::size_t>(low);
        if (s.size() < 1 + n)
            return std::nullopt;
        int v = static_cast<std::uint8_t>(s[1]);
        if (n == 2)
            v += 256 * static_cast<std::uint8_t>(s[2]);
        if (isSigned && v >= (n == 2 ? 0x8000 : 0x80))
            v -= n == 2 ? 0x10000 : 0x100;
        command.kind = kind;
        command.value = v;
        command.length = 1 + n;
        return command;
    };
    switch (b >> 4) {
    // 0x2X is followed by X data bytes, so 0x20 is a transfer of no data.
    case 0x2: // XFER with the count in the command
        if (s.size() < 1u + static_cast<std::size_t>(low))
            return std::nullopt;
        command.kind = Kind::Transfer;
        command.data = s.substr(1, static_cast<std::size_t>(low));
        command.length = 1u + static_cast<std::size_t>(low);
        return command;
    // 0x31 0x05 is followed by 5 data bytes, 7 bytes in all. The value is cleared because the
    // count has been used up as the data's length.
    case 0x3: { // XFER with a count of 1 or 2 bytes
        if (low != 1 && low != 2)
            break;
        auto transfer = counted(Kind::Transfer, false);
        if (!transfer)
            return std::nullopt;
        const auto count = static_cast<std::size_t>(transfer->value);
        if (s.size() < transfer->length + count)
            return std::nullopt;
        transfer->data = s.substr(transfer->length, count);
        transfer->length += count;
        transfer->value = 0;
        return transfer;
    }
    case 0x4: // MOVX, -8 to 7 in the command
        command.kind = Kind::MoveX;
        // The low nibble is read as a signed 4-bit value: 0x4F gives 15 - 16 = -1.
        command.value = low >= 8 ? low - 16 : low;
        return command;
    case 0x5:
        if (low != 1 && low != 2)
            break;
        return counted(Kind::MoveX, true);
    case 0x6: // MOVY, 0 to 15 in the command
        command.kind = Kind::MoveY;
        command.value = low;
        return command;
    case 0x7:
        if (low != 1 && low != 2)
            break;
        return counted(Kind::MoveY, false);
    case 0x8:
        command.kind = Kind::Colour;
        command.value = low;
        return command;
    case 0xE:
        switch (b) {
        case 0xE2:
            command.kind = Kind::Return;
            return command;
        case 0xE3:
            command.kind = Kind::Exit;
            return command;
        case 0xE4:
            command.kind = Kind::ByteUnits;
            return command;
        case 0xE5:
            command.kind = Kind::DotUnits;
            return command;
        default:
            break;
        }
        break;
    default:
        break;
    }
    // A 0x3X, 0x5X or 0x7X with a low nibble other than 1 or 2, or an unlisted 0xEX, ends up here
    // too.
    command.kind = Kind::Unknown;
    command.length = 0;
    return command;
}

// Density 71 to 73 gives 6 bytes per column, 32 and above gives 3, and anything lower gives 1. ESC
// * 39 with 100 columns therefore carries 300 data bytes.
int bytesPerColumn(std::uint8_t density)
{
    if (density >= 71 && density <= 73)
        return 6;
    if (density >= 32)
        return 3;
    return 1;
}

std::optional<Token> EscpParser::next()
{
    if (m_pos >= m_stream.size())
        return std::nullopt;
    const auto byte = static_cast<std::uint8_t>(m_stream[m_pos]);
    if (byte == kEsc)
        return command();
    Token token;
    token.byte = byte;
    token.offset = m_pos;
    token.length = 1;
    // Bytes 0x80 to 0x9F leave the parser as characters.
    token.kind = (byte < 0x20 || byte == kDel) ? Token::Kind::Control : Token::Kind::Character;
    ++m_pos;
    return token;
}

std::optional<Token> EscpParser::command()
{
    const std::string_view s = m_stream.substr(m_pos);
    // Moving to the end drops the incomplete command, so the following call of next() returns
    // nothing.
    auto truncated = [&]() -> std::optional<Token> {
        m_pos = m_stream.size();
        return std::nullopt;
    };
    if (s.size() < 2)
        return truncated();
    Token token;
    token.kind = Token::Kind::Command;
    token.byte = static_cast<std::uint8_t>(s[1]);
    token.offset = m_pos;
    const CommandLayout layout = commandLayout(token.byte);
    const std::string_view rest = s.substr(2);
    std::size_t length = 0; // bytes after ESC and the letter

    switch (layout.shape) {
    // An unknown command is only ESC and its letter, 2 bytes; the bytes after it are read as
    // ordinary tokens.
    case Shape::Unknown:
        break;
    case Shape::Fixed:
        length = layout.count;
        if (rest.size() < length)
            return truncated();
        token.parameters = rest.substr(0, length);
        break;
    // ESC ( U 01 00 0A has n = 1 and length 3 + 1 = 4, so the token is 6 bytes long.
    case Shape::LengthPrefixed: {
        if (rest.size() < 3)
            return truncated();
        token.subLetter = static_cast<std::uint8_t>(rest[0]);
        const std::size_t n = word(rest, 1);
        length = 3 + n;
        if (rest.size() < length)
            return truncated();
        // ESC ( ^ carries text to print; the others carry parameters.
        if (token.subLetter == '^')
            token.data = rest.substr(3, n);
        else
            token.parameters = rest.substr(3, n);
        break;
    }
    // The two count bytes stay in the parameters, and one data byte follows for each column.
    case Shape::ColumnImage: {
        if (rest.size() < 2)
            return truncated();
        const std::size_t n = word(rest, 0);
        length = 2 + n;
        if (rest.size() < length)
            return truncated();
        token.parameters = rest.substr(0, 2);
        token.data = rest.substr(2, n);
        break;
    }
    // rest[0] is the density and rest[1..2] the column count. ESC ^ always takes 2 bytes per
    // column, so 10 columns carry 20 bytes.
    case Shape::SelectImage:
    case Shape::NineDotImage: {
        if (rest.size() < 3)
            return truncated();
        const std::size_t columns = word(rest, 1);
        const std::size_t perColumn =
            layout.shape == Shape::NineDotImage
                ? 2
                : static_cast<std::size_t>(bytesPerColumn(static_cast<std::uint8_t>(rest[0])));
        length = 3 + columns * perColumn;
        if (rest.size() < length)
            return truncated();
        token.parameters = rest.substr(0, 3);
        token.data = rest.substr(3, columns * perColumn);
        break;
    }
    case Shape::NulTerminated: {
        // ESC b starts with its channel number.
        const std::size_t first = token.byte == 'b' ? 1 : 0;
        std::size_t i = first;
        std::size_t values = 0;
        // Starting below every byte value lets any nonzero first value open the list.
        int previous = -1;
        while (true) {
            if (i >= rest.size())
                return truncated();
            const auto v = static_cast<std::uint8_t>(rest[i]);
            if (v == 0) {
                ++i;
                break;
            }
            // A value not above the previous one ends the list and is not a stop.
            if (static_cast<int>(v) <= previous) {
                ++i;
                break;
            }
            ++i;
            ++values;
            previous = v;
            // With the list full, the command ends even when no NUL follows.
            if (values == layout.count) {
                // The list is full: a NUL that follows still belongs to the command.
                if (i < rest.size() && rest[i] == '\0')
                    ++i;
                break;
            }
        }
        length = i;
        token.parameters = rest.substr(0, length);
        break;
    }
    case Shape::PageLength:
        if (rest.empty())
            return truncated();
        // A leading NUL means one more byte follows it; otherwise the single byte is the whole
        // parameter.
        length = rest[0] == '\0' ? 2 : 1;
        if (rest.size() < length)
            return truncated();
        token.parameters = rest.substr(0, length);
        break;
    // rest[1] and rest[2] are the first and last character codes. With from above to, no character
    // data follows and the length is 3.
    case Shape::UserCharacters: {
        if (rest.size() < 3)
            return truncated();
        const auto from = static_cast<std::uint8_t>(rest[1]);
        const auto to = static_cast<std::uint8_t>(rest[2]);
        std::size_t i = 3;
        for (int c = from; c <= to; ++c) {
            // In this format every character takes 12 bytes, with no per-character check; the
            // total is checked after the loop.
            if (m_characters == UserCharacterFormat::NinePin) {
                i += 12;
                continue;
            }
            if (rest.size() < i + 3)
                return truncated();
            // Each character has a 3-byte header whose middle byte is its width, followed by 3
            // bytes per column. Codes 65 to 66 with width 5 take 3 + 2 × (3 + 15) = 39 bytes.
            i += 3 + 3u * static_cast<std::uint8_t>(rest[i + 1]);
        }
        if (rest.size() < i)
            return truncated();
        length = i;
        token.parameters = rest.substr(0, 3);
        token.data = rest.substr(3, i - 3);
        break;
    }
    case Shape::Raster: {
        if (rest.size() < 6)
            return truncated();
        const auto compression = static_cast<std::uint8_t>(rest[0]);
        const std::size_t rows = static_cast<std::uint8_t>(rest[3]);
        const std::size_t dots = word(rest, 4);
        // Rows come from rest[3] and dots per row from rest[4..5]; each row is rounded up to whole
        // bytes. 24 rows of 100 dots decode to 24 × 13 = 312 bytes.
        const std::size_t decoded = rows * ((dots + 7) / 8);
        const std::string_view body = rest.substr(6);
        std::optional<std::size_t> bodyLength;
        if (compression == 0)
            bodyLength = body.size() >= decoded ? std::optional(decoded) : std::nullopt;
        else if (compression == 1)
            bodyLength = runLengthDataLength(body, decoded);
        else
            bodyLength = tiffStreamLength(body);
        if (!bodyLength)
            return truncated();
        length = 6 + *bodyLength;
        token.parameters = rest.substr(0, 6);
        token.data = body.substr(0, *bodyLength);
        break;
    }
    }
    // The token's length counts ESC and the letter as well.
    token.length = 2 + length;
    m_pos += token.length;
    return token;
}

} // namespace spoolar::escp
