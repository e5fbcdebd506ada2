// The entry points: JSON, URL-encoded and plain text into the binary form, the binary form
// into JSON, and the error code each failure carries.

#include "ZantrioSerialization/ZTSSerialization.h"

#include <gtest/gtest.h>
#include <string>

using namespace zts;

namespace {

ZTSSerialization::Input in(std::string_view text) { return ZTSSerialization::bytesOf(text); }
std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes fromHex(std::initializer_list<int> bytes) {
  Bytes out;
  for (int b : bytes) out.push_back(std::uint8_t(b));
  return out;
}

}  // namespace

TEST(ztsSerialization, JsonBecomesTheBinaryFormAndComesBack) {
  const struct {
    const char* json;
    std::size_t size;       // of the binary form
    const char* jsonAgain;  // JSON of the binary form
  } cases[] = {
      {R"({"a":[1,2]})", 45, R"({"a":[1,2]})"},
      {"[true,null]", 16, "[true,null]"},
      // Integers past int32 take tag 14 and come back unsigned; reals near a float are floats.
      {"[2147483648,-1,0.1,123456.789]", 5 + 9 + 5 + 5 + 9 + 8, "[2147483648,-1,0.1,123456.789]"},
      {"[-2147483649]", 5 + 9 + 8, "[18446744071562067967]"},
      {"[18446744073709551615]", 5 + 5 + 8, "[-1]"},
      {R"({"k":1,"k":2})", 4 + 4 + 4 + 8 + 15, R"({"k":2})"},
      {R"(["é","\u00e9"])", 8 + 5 + 8 + 15, R"(["é","é"])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto binary = ZTSSerialization::zantrioDataWithJSONData(in(c.json));
    ASSERT_TRUE(binary);
    EXPECT_EQ(binary->size(), c.size);
    const auto json = ZTSSerialization::JSONDataWithZantrioData(*binary);
    ASSERT_TRUE(json);
    EXPECT_EQ(text(*json), c.jsonAgain);
  }
}

TEST(ztsSerialization, WorkedExamplesFromJsonAreByteExact) {
  const auto first = ZTSSerialization::zantrioDataWithJSONData(in(R"({"a":[1,2]})"));
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, fromHex({0xab, 0xcd, 0xab, 0xcd, 0,    0,    0, 4, 0, 2, 0x61, 0, 0xda, 0x7a, 0xda,
                             0x7a, 0,    0,    0,    0x19, 0x0b, 0, 0, 0, 1, 3,    0, 0,    0,    0,
                             5,    0,    0,    0,    2,    1,    0, 0, 0, 1, 1,    0, 0,    0,    2}));
  const auto second = ZTSSerialization::zantrioDataWithJSONData(in("[true,null]"));
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, fromHex({0xda, 0x7a, 0xda, 0x7a, 0, 0, 0, 8, 5, 0, 0, 0, 2, 9, 1, 0}));
}

TEST(ztsSerialization, FailuresCarryTheirCodes) {
  const auto code = [](const auto& result) { return result ? -1 : int(result.error().code); };
  // A tree whose dictionary has a number key: readable, but not as JSON.
  const auto numberKey =
      ZTSSerialization::zantrioDataWithZantrioObject(Value(Dictionary{{Value(Number::int32(1)), Value("v")}}));
  ASSERT_TRUE(numberKey);
  const auto nan = ZTSSerialization::zantrioDataWithZantrioObject(
      Value(Value::Array{Value(Number::float64(std::numeric_limits<double>::quiet_NaN()))}));
  ASSERT_TRUE(nan);
  std::string deepJson(300, '[');
  deepJson += std::string(300, ']');

  EXPECT_EQ(code(ZTSSerialization::zantrioDataWithJSONData(in(R"("abc")"))), 0);
  EXPECT_EQ(code(ZTSSerialization::zantrioDataWithJSONData(in("{"))), 0);
  EXPECT_EQ(code(ZTSSerialization::zantrioDataWithJSONData(in(""))), 0);
  EXPECT_EQ(code(ZTSSerialization::zantrioDataWithJSONData(in(deepJson))), 0);
  EXPECT_EQ(code(ZTSSerialization::zantrioDataWithJSONData(in("[\"" + std::string(70000, 'x') + "\"]"))), 2);
  EXPECT_EQ(code(ZTSSerialization::zantrioObjectWithZantrioData(fromHex({1, 2, 3, 4}))), 1);
  EXPECT_EQ(code(ZTSSerialization::zantrioObjectWithZantrioData(fromHex({0xda, 0x7a, 0xda, 0x7a, 0, 0, 0, 1, 4}))), 2);
  EXPECT_EQ(code(ZTSSerialization::JSONDataWithZantrioData(fromHex({0xda, 0x7a, 0xda, 0x7a, 0, 0, 0, 1, 4}))), 2);
  EXPECT_EQ(code(ZTSSerialization::JSONDataWithZantrioData(*numberKey)), 1);
  EXPECT_EQ(code(ZTSSerialization::JSONDataWithZantrioData(*nan)), 1);
  EXPECT_EQ(code(ZTSSerialization::zantrioDataWithStringData(in("\xff"), TextEncoding::UTF8)), 0);
  EXPECT_EQ(code(ZTSSerialization::zantrioDataWithStringData(in("abc"), static_cast<TextEncoding>(30))), 0);

  // The JSON reader's own message travels as the underlying error.
  const auto bare = ZTSSerialization::zantrioDataWithJSONData(in(R"("abc")"));
  EXPECT_FALSE(bare.error().underlying.empty());
  EXPECT_FALSE(ZTSSerialization::zantrioDataWithJSONData(in("{")).error().underlying.empty());
}

TEST(ztsSerialization, UrlEncodedTextBecomesADictionaryOfStrings) {
  const struct {
    const char* query;
    std::optional<Dictionary> dictionary;  // nothing: fails with cannotWrite
  } cases[] = {
      {"a=1&b=x%20y&a=2", Dictionary{{"a", "2"}, {"b", "x y"}}},
      {"a+b=c+d", Dictionary{{"a+b", "c+d"}}},
      {"a=1&a&b=", Dictionary{{"b", ""}}},
      {"a=1=2#frag", Dictionary{{"a", "1=2"}}},
      {"", Dictionary{}},
      {"a=x y", std::nullopt},
      {"a=%zz", std::nullopt},
      {"a=%4", std::nullopt},
      {"a=%ff", std::nullopt},
      {"a=1#b#c", std::nullopt},
      {"a=<b>", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const auto binary = ZTSSerialization::zantrioDataWithUrlEncodedData(in(c.query), TextEncoding::UTF8);
    if (!c.dictionary) {
      ASSERT_FALSE(binary);
      EXPECT_EQ(binary.error().code, ZTSErrorCode::cannotWrite);
      continue;
    }
    ASSERT_TRUE(binary);
    const auto tree = ZTSSerialization::zantrioObjectWithZantrioData(*binary);
    ASSERT_TRUE(tree);
    EXPECT_EQ(*tree, Value(*c.dictionary));
  }
  // Latin-1 text decodes, but a non-ASCII character is no valid URL character.
  EXPECT_FALSE(ZTSSerialization::zantrioDataWithUrlEncodedData(in("a=\xe9"), TextEncoding::ISOLatin1));
}

TEST(ztsSerialization, StringDataIsOneStringRecord) {
  const auto latin = ZTSSerialization::zantrioDataWithStringData(in("caf\xe9"), TextEncoding::ISOLatin1);
  ASSERT_TRUE(latin);
  EXPECT_EQ(*latin, fromHex({0xab, 0xcd, 0xab, 0xcd, 0,    0, 0, 8, 0, 6, 'c', 'a', 'f', 0xc3, 0xa9,
                             0,    0xda, 0x7a, 0xda, 0x7a, 0, 0, 0, 5, 3, 0,   0,   0,   0}));
  const auto utf8 = ZTSSerialization::zantrioDataWithStringData(in("caf\xc3\xa9"), TextEncoding::UTF8);
  ASSERT_TRUE(utf8);
  EXPECT_EQ(*utf8, *latin);
}
