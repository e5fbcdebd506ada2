#include "FitBuilder.h"
#include "fit/Fit.h"
#include "fit/Unicode.h"

#include <cstring>
#include <gtest/gtest.h>

namespace fit {
namespace {

TEST(FitCrc, KnownVectors)
{
    EXPECT_EQ(CRC::Calc16("123456789", 9), 0xBB3D);
    EXPECT_EQ(CRC::Calc16("", 0), 0);
    std::uint16_t crc = 0;
    for (char c : std::string("123456789"))
        crc = CRC::Get16(crc, static_cast<std::uint8_t>(c));
    EXPECT_EQ(crc, 0xBB3D);
}

TEST(FitCrc, BlockUpdateMatchesBytewiseAtEveryLengthAndStart)
{
    std::string data;
    for (int i = 0; i < 64; ++i)
        data.push_back(static_cast<char>(i * 37 + 11));
    for (std::size_t start = 0; start < 9; ++start)
        for (std::size_t length = 0; start + length <= data.size(); ++length) {
            std::uint16_t expected = 0x1D0F;
            for (std::size_t i = 0; i < length; ++i)
                expected = CRC::Get16(expected, static_cast<std::uint8_t>(data[start + i]));
            ASSERT_EQ(CRC::Update16(0x1D0F, data.data() + start, length), expected) << start << " " << length;
        }
}

TEST(FitCrc, CarrylessFormMatchesTheTablesAtEveryLengthAndAlignment)
{
    // Lengths around the block sizes of the folding (16, 64 and 256 bytes) and the points where
    // the 128-bit and the 512-bit forms take over, every alignment of the start, every start
    // value class; the table form is the reference whichever form Update16 takes on this
    // processor.
    std::string data;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 4096 + 64; ++i) {
        seed = seed * 1103515245u + 12345u;
        data.push_back(static_cast<char>(seed >> 24));
    }
    for (std::uint16_t start : {std::uint16_t{0}, std::uint16_t{0x1D0F}, std::uint16_t{0xFFFF}})
        for (std::size_t offset = 0; offset < 16; ++offset)
            for (std::size_t length = 0; length <= 1800; length += length < 700 || length >= 1000 ? 1 : 37)
                ASSERT_EQ(CRC::Update16(start, data.data() + offset, length),
                          CRC::Update16Portable(start, data.data() + offset, length))
                    << start << " " << offset << " " << length;
    EXPECT_EQ(CRC::Update16(0x8000, data.data(), 4096), CRC::Update16Portable(0x8000, data.data(), 4096));
    // All ones and all zeros over many blocks, where a wrong fold constant shows at once.
    const std::string ones(5000, '\xFF');
    const std::string zeros(5000, '\0');
    EXPECT_EQ(CRC::Update16(0, ones.data(), ones.size()), CRC::Update16Portable(0, ones.data(), ones.size()));
    EXPECT_EQ(CRC::Update16(0xABCD, zeros.data(), zeros.size()),
              CRC::Update16Portable(0xABCD, zeros.data(), zeros.size()));
}

TEST(FitCrc, FileWithItsCrcSumsToZero)
{
    const std::string file = test::FitBuilder().definition(0, 0, {{0, 1, 0x00}}).data(0, {4}).file();
    EXPECT_EQ(CRC::Calc16(file.data(), static_cast<std::uint32_t>(file.size())), 0);
}

TEST(FitProtocol, VersionBytes)
{
    const DetailedProtocolVersion v(2, 0);
    EXPECT_EQ(v.GetVersionByte(), 0x20);
    EXPECT_EQ(v.GetMajorVersion(), 2);
    EXPECT_EQ(v.GetMinorVersion(), 0);
    EXPECT_EQ(versionMap.at(ProtocolVersion::Protocol10).GetVersionByte(), 0x10);
    EXPECT_EQ(versionMap.at(ProtocolVersion::Protocol20).GetVersionByte(), 0x20);
    EXPECT_EQ(GetArch(), 0);
}

TEST(FitBaseTypes, SizesAndInvalidValues)
{
    EXPECT_EQ(baseTypeSize(FIT_BASE_TYPE_UINT16), 2);
    EXPECT_EQ(baseTypeSize(0x04), 2);  // the endian flag does not change the type
    EXPECT_EQ(baseTypeSize(FIT_BASE_TYPE_FLOAT64), 8);
    EXPECT_EQ(baseTypeSize(0x11), 0);
    EXPECT_EQ(*static_cast<const std::uint16_t*>(baseTypeInvalids[BaseUint16]), 0xFFFF);
    EXPECT_EQ(*static_cast<const std::int32_t*>(baseTypeInvalids[BaseSint32]), 0x7FFFFFFF);
    EXPECT_EQ(baseTypeInvalidBytes[BaseSint16][0], 0xFF);
    EXPECT_EQ(baseTypeInvalidBytes[BaseSint16][1], 0x7F);
    EXPECT_TRUE(isFloat32Invalid(float32Invalid()));
    EXPECT_TRUE(isFloat64Invalid(float64Invalid()));
}

struct Utf8Case {
    std::wstring wide;
    std::string utf8;
};

TEST(FitUnicode, WideToUtf8AndBack)
{
    const Utf8Case cases[] = {
        {L"", ""},
        {L"\x0041", "\x41"},
        {L"\x00E9", "\xC3\xA9"},
        {L"\x20AC", "\xE2\x82\xAC"},
        {std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xF0\x9F\x98\x80"},
    };
    for (const Utf8Case& c : cases) {
        EXPECT_EQ(Unicode::Encode_BaseToUTF8(c.wide), c.utf8);
        EXPECT_EQ(Unicode::Encode_UTF8ToBase(c.utf8), c.wide);
    }
}

TEST(FitUnicode, BadUtf8IsDropped)
{
    const std::pair<std::string, std::wstring> cases[] = {
        {"\xC3\x28", L""},                             // the lead and the byte breaking its sequence
        {"\x41\xFF\x42", L"AB"},   {"\xC0\x80", L""},  // overlong
        {"\xE0\x80\x80", L""},                         // overlong
        {"\xED\xA0\x80", L""},                         // encoded surrogate
        {"\xF4\x90\x80\x80", L""},                     // above U+10FFFF
        {"A\xE2\x82", L"A"},                           // cut off at the end
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Unicode::Encode_UTF8ToBase(in), out) << in;
}

TEST(FitUnicode, BadUtf16IsDropped)
{
    EXPECT_EQ(Unicode::Encode_BaseToUTF8(std::wstring{L'A', wchar_t(0xDC00), L'B'}), "AB");
    EXPECT_EQ(Unicode::Encode_BaseToUTF8(std::wstring{wchar_t(0xD800), L'A'}), "");
    EXPECT_EQ(Unicode::Encode_BaseToUTF8(std::wstring{L'A', wchar_t(0xD800)}), "A");
}

TEST(FitUnicode, UnknownEncodingsGiveEmptyResultAndSuccess)
{
    std::string out = "old";
    EXPECT_EQ(ConvertStringEncoding(out, 7, std::wstring(L"abc"), EncodingUTF16), 1);
    EXPECT_EQ(out, "");
    std::wstring wide = L"old";
    EXPECT_EQ(ConvertStringEncoding(wide, EncodingUTF16, std::string("abc"), 9), 1);
    EXPECT_EQ(wide, L"");
}

}  // namespace
}  // namespace fit
