// Source file decoding and encoding.
#include <gtest/gtest.h>

#include "uTextCodec.h"

using namespace vexo;

// Runs each byte string through the decoder, compares the reported encoding, then encodes the text
// again with that encoding and expects the same bytes. The other tests cover the line splitter and
// what the file reader returns when a file cannot be opened.
TEST(TextCodec, DecodesByMarkOrContentAndRoundTrips) {
    struct Case { std::string bytes; TTextEncoding enc; std::string text; };
    const Case cases[] = {
        {"a\xC3\xA4", TTextEncoding::utf8, "aä"},
        {"\xEF\xBB\xBF" "x", TTextEncoding::utf8Bom, "x"},
        {std::string("\xFF\xFE" "a\0\xE4\0", 6), TTextEncoding::utf16le, "aä"},
        {std::string("\xFE\xFF\0a\0\xE4", 6), TTextEncoding::utf16be, "aä"},
        {"Gr\xFC\xDF \x80", TTextEncoding::ansi, "Grüß €"},
        {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), TTextEncoding::utf16le, "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        TTextEncoding enc;
        EXPECT_EQ(DecodeText(c.bytes, enc), c.text);
        EXPECT_EQ(enc, c.enc);
        // enc is what DecodeText has just reported, mark included, so a utf8Bom text must get its
        // three mark bytes back.
        EXPECT_EQ(EncodeText(c.text, enc), c.bytes);
    }
}

TEST(TextCodec, SplitsEveryLineBreakStyle) {
    EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    // A break at the end closes the last line and opens no empty one.
    EXPECT_EQ(SplitLines("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(SplitLines("").empty());
}

TEST(TextCodec, UnreadableFileGivesGermanReason) {
    std::vector<std::string> lines;
    TTextEncoding enc;
    std::string error;
    EXPECT_FALSE(ReadTextFile("/nonexistent/x.vc", lines, enc, error));
    EXPECT_NE(error.find("kann nicht gelesen werden"), std::string::npos);
}
