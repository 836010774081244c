// The byte stream of a job cut into characters, control bytes and commands.
#include "engine/escp/EscpParser.h"

#include <gtest/gtest.h>

#include <string>

namespace spoolar::escp {
namespace {

// Characters as themselves, control bytes as <hh>, commands as {letter[sub]/length}.
std::string describe(std::string_view stream)
{
    // With no format argument, the parser reads ESC & with the 24-pin layout, as the test below
    // shows.
    EscpParser parser(stream);
    std::string out;
    // next() returns an empty result once the stream is used up or a command is cut short. The
    // truncated cases therefore end after "A" with no partial token, and the loop needs no
    // separate end check.
    while (const auto token = parser.next()) {
        char buffer[16];
        switch (token->kind) {
        case Token::Kind::Character:
            out += static_cast<char>(token->byte);
            break;
        case Token::Kind::Control:
            // "<FF>" plus its terminating NUL takes five bytes, well inside the 16-byte buffer.
            std::snprintf(buffer, sizeof buffer, "<%02X>", token->byte);
            out += buffer;
            break;
        case Token::Kind::Command:
            out += '{';
            out += static_cast<char>(token->byte);
            // subLetter is nonzero only for ESC ( commands. For 27 '(' 'U' 1 0 10 this gives
            // "{(U/6}".
            if (token->subLetter)
                out += static_cast<char>(token->subLetter);
            // length counts every byte of the command from ESC on. ESC 3 0x0C gives 3, and ESC K 3
            // 0 with three image bytes gives 4 + 3 = 7.
            out += '/' + std::to_string(token->length) + '}';
            break;
        }
    }
    return out;
}

// One table row: a label shown on failure, the raw job bytes, and the describe() text they must
// produce.
struct Case
{
    const char* name;
    std::string bytes;
    const char* expected;
};

// Builds a byte string from ints so that NUL and bytes above 0x7F can be written as numbers. Each
// int is narrowed to char, so 0xFF becomes the byte FF.
std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// The first case splits its literal after each "\x1B" because E, 4, 0, 2 and A are hex digits. A
// hex escape would otherwise swallow them into one value.
const Case kCases[] = {
    {"no parameters",
     "\x1B@\x1B"
     "E\x1B"
     "4\x1BP\x1BM\x1Bg\x1B"
     "0\x1B"
     "2A",
     "{@/2}{E/2}{4/2}{P/2}{M/2}{g/2}{0/2}{2/2}A"},
    {"one parameter, also a control or NUL byte",
     bytes({27, '3', 0x0C, 27, 'J', 0, 27, 'x', 0, 'A'}), "{3/3}{J/3}{x/3}A"},
    {"two parameters", bytes({27, '$', 0x0A, 0x0D, 27, '\\', 0xFF, 0xFF, 'B'}), "{$/4}{\\/4}B"},
    {"three parameters", bytes({27, 'X', 0, 21, 0, 27, ':', 0, 0, 0, 'C'}), "{X/5}{:/5}C"},
    {"page length in lines or inches", bytes({27, 'C', 66, 27, 'C', 0, 12, 'A'}), "{C/3}{C/4}A"},
    {"extended command carries nL nH bytes",
     bytes({27, '(', 'U', 1, 0, 10, 27, '(', 'V', 2, 0, 0x0C, 0x00, 'Z'}), "{(U/6}{(V/7}Z"},
    {"extended text command", bytes({27, '(', '^', 2, 0, 0x0C, 0x1B, 'A'}), "{(^/7}A"},
    {"character table assignment", bytes({27, '(', 't', 3, 0, 1, 3, 0, 'A'}), "{(t/8}A"},
    {"8-dot image: form feeds inside the data print nothing",
     bytes({27, 'K', 3, 0, 0x0C, 0x0C, 0x1B, 'A'}), "{K/7}A"},
    {"other 8-dot densities", bytes({27, 'L', 1, 0, 1, 27, 'Y', 1, 0, 1, 27, 'Z', 0, 0, 'A'}),
     "{L/5}{Y/5}{Z/4}A"},
    {"ESC * 8-dot", bytes({27, '*', 0, 2, 0, 1, 2, 'A'}), "{*/7}A"},
    {"ESC * 24-dot", bytes({27, '*', 39, 2, 0, 1, 2, 3, 4, 5, 6, 'A'}), "{*/11}A"},
    {"ESC * 48-dot", bytes({27, '*', 72, 1, 0, 1, 2, 3, 4, 5, 6, 'A'}), "{*/11}A"},
    {"9-dot graphics", bytes({27, '^', 0, 2, 0, 1, 2, 3, 4, 'A'}), "{^/9}A"},
    {"tab stops end at NUL", bytes({27, 'D', 8, 16, 0, 'A'}), "{D/5}A"},
    {"tab stops end at a value not above the previous", bytes({27, 'D', 16, 8, 'A'}), "{D/4}A"},
    {"vertical tab channel", bytes({27, 'b', 1, 5, 10, 0, 'A'}), "{b/6}A"},
    {"user-defined characters", bytes({27, '&', 0, 'A', 'A', 0, 2, 0, 1, 2, 3, 4, 5, 6, 'B'}),
     "{&/14}B"},
    {"raster, uncompressed", bytes({27, '.', 0, 10, 10, 1, 16, 0, 0xFF, 0x0C, 'A'}), "{./10}A"},
    {"raster, run-length", bytes({27, '.', 1, 10, 10, 2, 16, 0, 0xFD, 0x0C, 'A'}), "{./10}A"},
    {"raster, TIFF to EXIT", bytes({27, '.', 2, 10, 10, 1, 0, 0, 0x22, 0xE3, 0x0C, 0xE3, 'A'}),
     "{./12}A"},
    {"raster, TIFF: every command at its length, EXIT bytes inside counts and data",
     bytes({27,   '.',  2,    10,   10,   1,    0,    0,    0x31, 2,    0xE3, 0xE3,
            0x32, 1,    0,    0xE3, 0x52, 0xE3, 0xE3, 0x71, 0xE3, 0x72, 0xE3, 0x00,
            0x81, 0xE2, 0xE4, 0xE5, 0x4F, 0x6F, 0x2F, 0xE3, 0xE3, 0xE3, 0xE3, 0xE3,
            0xE3, 0xE3, 0xE3, 0xE3, 0xE3, 0xE3, 0xE3, 0xE3, 0xE3, 0xE3, 0xE3, 'A'}),
     "{./47}A"},
    {"raster, TIFF: a byte that is no command of the stream ends it and is read as itself",
     bytes({27, '.', 2, 10, 10, 1, 0, 0, 0x21, 0xFF, 0x3F, 0xE3, 'A'}),
     "{./10}?\xE3"
     "A"},
    {"raster, TIFF without EXIT: the next ESC command is read as one",
     bytes({27, '.', 2, 10, 10, 1, 0, 0, 0x22, 0, 0xFF, 27, '(', 'v', 2, 0, 10, 0, 'A'}),
     "{./11}{(v/7}A"},
    {"truncated: TIFF transfer count past the end",
     bytes({'A', 27, '.', 2, 10, 10, 1, 0, 0, 0x32, 0xFF, 0xFF, 0, 0xE3}), "A"},
    {"truncated: TIFF move cut in its parameter",
     bytes({'A', 27, '.', 2, 10, 10, 1, 0, 0, 0x72, 1}), "A"},
    {"microweave and other extended commands are skipped by their length",
     bytes({27, '(', 'i', 1, 0, 1, 27, '(', 'K', 2, 0, 0, 1, 'A'}), "{(i/6}{(K/7}A"},
    {"user-defined character set selection and ROM copy",
     bytes({27, '%', 1, 27, ':', 0, 0, 0, 'A'}), "{%/3}{:/5}A"},
    {"raster, uncompressed with several rows and a form feed in the data",
     bytes({27, '.', 0, 20, 20, 2, 12, 0, 0x0C, 0xF0, 0x0D, 0xA0, 'A'}), "{./12}A"},
    {"raster, run-length repeat across rows",
     bytes({27, '.', 1, 20, 20, 2, 16, 0, 0xFD, 0x0C, 'A'}), "{./10}A"},
    {"unknown commands are two bytes", bytes({27, 'y', 'A', 27, 0x7F, 'B'}), "{y/2}A{\x7F/2}B"},
    {"controls", bytes({0x0D, 0x0A, 0x0C, 0, 0x0B, 0x09, 0x08, 0x0E, 0x0F, 0x12, 0x14, 0x18, 0x7F}),
     "<0D><0A><0C><00><0B><09><08><0E><0F><12><14><18><7F>"},
    {"upper half prints", bytes({0x80, 0xC4, 0xFF}), "\x80\xC4\xFF"},
    {"truncated: ESC alone", bytes({'A', 27}), "A"},
    {"truncated: missing parameter", bytes({'A', 27, '3'}), "A"},
    {"truncated: image data", bytes({'A', 27, 'K', 5, 0, 1, 2}), "A"},
    {"truncated: extended length", bytes({'A', 27, '(', 'c', 4, 0, 1}), "A"},
    {"truncated: tab list without its end", bytes({'A', 27, 'D', 4, 8}), "A"},
    {"truncated: raster", bytes({'A', 27, '.', 1, 10, 10, 1, 64, 0, 0x02, 1}), "A"},
};

// Every row is checked even after a failure, and the row's name is streamed into the message to
// show which case broke.
TEST(EscpParser, EveryCommandTakesItsExactParameterLength)
{
    for (const Case& c : kCases) {
        EXPECT_EQ(describe(c.bytes), c.expected) << c.name;
    }
}

// ESC & NUL n m: each character of the range carries its own length, laid out as the
// printer's pins are; a byte that looks like a command inside the dots is data.
TEST(EscpParser, UserDefinedCharactersTakeTheLengthOfTheirPrinter)
{
    // 24-pin: a0 a1 a2 and 3 * a1 bytes; two characters of 1 and 2 columns.
    const std::string twentyFour =
        bytes({27, '&', 0, 'A', 'B', 0, 1, 0, 27, 27, 27, 0, 2, 0, 1, 2, 3, 4, 5, 6, 'C'});
    // Five header bytes (ESC & NUL 'A' 'B'). The first character is 0 1 0 plus 3 * 1 dot bytes,
    // which makes 6. The second is 0 2 0 plus 3 * 2, which makes 9. The ESC bytes among the dots
    // count as data, giving 5 + 6 + 9 = 20.
    EXPECT_EQ(describe(twentyFour), "{&/20}C");
    // 9-pin: one attribute byte and 11 columns for each character.
    std::string nine = bytes({27, '&', 0, 'A', 'B'});
    for (int c = 0; c < 2; ++c) {
        // 0x8B is the attribute byte that opens each 9-pin character. The 11 form-feed bytes after
        // it are its columns and must not be read as controls.
        nine += static_cast<char>(0x8B);
        nine += std::string(11, '\x0C');
    }
    nine += 'C';
    // NinePin switches the layout from the 24-pin default so that each character takes 1 + 11 = 12
    // bytes.
    EscpParser parser(nine, UserCharacterFormat::NinePin);
    const auto define = parser.next();
    ASSERT_TRUE(define);
    // The 5 header bytes plus two characters of 12 bytes each.
    EXPECT_EQ(define->length, 5u + 24u);
    // data holds only the character definitions, 2 * 12 bytes, without the ESC & NUL n m header.
    EXPECT_EQ(define->data.size(), 24u);
    const auto next = parser.next();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->kind, Token::Kind::Character);
    EXPECT_EQ(next->byte, 'C');
    // Cut off inside the dots: nothing more comes out.
    const std::string truncated = nine.substr(0, 20);
    EscpParser cut(truncated, UserCharacterFormat::NinePin);
    EXPECT_FALSE(cut.next());
}

TEST(EscpParser, ParameterAndDataViewsPointIntoTheStream)
{
    // An ESC K image with count 2 0 and two data bytes, then ESC ( V with nL nH 2 0 and two
    // parameter bytes.
    const std::string job = bytes({27, 'K', 2, 0, 0xAA, 0x55, 27, '(', 'V', 2, 0, 0x10, 0x02});
    EscpParser parser(job);
    const auto image = parser.next();
    ASSERT_TRUE(image);
    // For ESC K the parameters are the two count bytes, and the image bytes after them go to data.
    EXPECT_EQ(image->parameters, bytes({2, 0}));
    EXPECT_EQ(image->data, bytes({0xAA, 0x55}));
    const auto move = parser.next();
    ASSERT_TRUE(move);
    EXPECT_EQ(move->subLetter, 'V');
    // For ESC ( the parameters are the bytes after nL nH; the length bytes themselves are left
    // out.
    EXPECT_EQ(move->parameters, bytes({0x10, 0x02}));
    // Both commands consume exactly their bytes, so nothing is left to form a further token.
    EXPECT_FALSE(parser.next());
}

} // namespace
} // namespace spoolar::escp
