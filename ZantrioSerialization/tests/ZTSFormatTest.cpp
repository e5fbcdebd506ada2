// The binary settings form byte for byte: what the writer makes of a tree, what the reader
// makes of bytes, and how the reader fails on damaged files.

#include "ZantrioSerialization/ZTSFormat.h"
#include "ZantrioSerialization/ZTSSerialization.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

using namespace zts;

namespace {

Bytes hex(const std::string& text) {
  Bytes out;
  std::string digits;
  for (const char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits.push_back(c);
  }
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(std::uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

std::string hexOf(const Bytes& bytes) {
  std::string out;
  char buffer[4];
  for (const auto b : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02x ", b);
    out += buffer;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

Value array(std::initializer_list<Value> elements) { return Value(Value::Array(elements)); }
Value q(std::int64_t v) { return Value(Number::int64(v)); }

// A data block holding the given records, without string block.
Bytes dataBlock(const std::string& records) {
  const Bytes r = hex(records);
  Bytes out = hex("da7ada7a");
  const auto n = std::uint32_t(r.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(n >> shift));
  out.insert(out.end(), r.begin(), r.end());
  return out;
}

struct WriteCase {
  const char* name;
  Value tree;
  std::string bytes;
  bool readsBackEqual = true;  // false where the format changes the value's kind or precision
};

}  // namespace

TEST(ztsFormat, WritesTreesByteForByteAndReadsThemBack) {
  const WriteCase cases[] = {
      {"dictionary with an array (45 bytes)", Value(Dictionary{{"a", array({q(1), q(2)})}}),
       "abcdabcd 00000004 0002 61 00 da7ada7a 00000019 0b00000001 0300000000 0500000002 0100000001 0100000002"},
      {"array of true and null (16 bytes)", array({Value(Number::boolean(true)), Value()}),
       "da7ada7a 00000008 0500000002 0901 00"},
      {"empty dictionary", Value(Dictionary()), "da7ada7a 00000005 0b00000000"},
      {"only the empty text", array({Value("")}), "abcdabcd 00000003 000100 da7ada7a 0000000a 0500000001 0300000000"},
      {"one entry for a text used as key and value",
       array({Value(Dictionary{{"k", "k"}}), Value(Dictionary{{"k", q(1)}})}),
       "abcdabcd 00000004 00026b00 da7ada7a 00000023 0500000002 0b00000001 0b00000001 0300000000 0300000000 "
       "0300000000 0100000001"},
      {"offsets follow first appearance depth first", array({array({Value("b")}), Value("a")}),
       "abcdabcd 00000008 00026200 00026100 da7ada7a 00000014 0500000002 0500000001 0300000004 0300000000"},
      {"int32 bounds take tag 1, beyond them tag 14",
       array({q(2147483647), q(-2147483648LL), q(2147483648LL), q(-2147483649LL)}),
       "da7ada7a 00000021 0500000004 017fffffff 0180000000 0e0000000080000000 0effffffff7fffffff", false},
      {"unsigned above the signed range keeps its bits", array({Value(Number::uint64(0x8000000000000000ULL))}),
       "da7ada7a 0000000e 0500000001 0e8000000000000000"},
      {"double near a float is a float, others stay double",
       array({Value(Number::float64(0.1)), Value(Number::float64(123456.789))}),
       "da7ada7a 00000013 0500000002 023dcccccd 0f40fe240c9fbe76c9", false},
      {"non-finite double stays double", array({Value(Number::float64(std::numeric_limits<double>::infinity()))}),
       "da7ada7a 0000000e 0500000001 0f7ff0000000000000"},
      {"char-kind 5 is true, unsigned char 0 false",
       array({Value(Number(Number::Kind::Char, std::int64_t(5))),
              Value(Number(Number::Kind::UnsignedChar, std::int64_t(0)))}),
       "da7ada7a 00000009 0500000002 0901 0900", false},
      {"float kind", array({Value(Number::float32(1.5f))}), "da7ada7a 0000000a 0500000001 023fc00000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto written = ZTSSerializer::serializeObject(c.tree);
    ASSERT_TRUE(written);
    EXPECT_EQ(hexOf(*written), hexOf(hex(c.bytes)));
    const auto read = ZTSParser::parseData(*written);
    ASSERT_TRUE(read);
    if (c.readsBackEqual) {
      EXPECT_EQ(*read, c.tree);
    }
  }
}

TEST(ztsFormat, ReadsNumbersWithTheKindsOfTheFormat) {
  const auto tree =
      ZTSParser::parseData(dataBlock("0500000005 0100000007 09ff 0effffffff7fffffff 023f800000 0f3ff0000000000000"));
  ASSERT_TRUE(tree);
  const auto& a = tree->asArray();
  EXPECT_EQ(a[0].asNumber().kind(), Number::Kind::Int);
  EXPECT_TRUE(a[1].asNumber().isBoolean());
  EXPECT_TRUE(a[1].asNumber().boolValue());
  // Tag 14 reads as unsigned, with the same bits; written again it gives the same 8 bytes.
  EXPECT_EQ(a[2].asNumber().kind(), Number::Kind::UnsignedLongLong);
  EXPECT_EQ(a[2].asNumber().uint64Value(), 18446744071562067967ULL);
  EXPECT_EQ(a[3].asNumber().kind(), Number::Kind::Float);
  EXPECT_EQ(a[4].asNumber().kind(), Number::Kind::Double);
  const auto again = ZTSSerializer::serializeObject(Value(Value::Array{a[2]}));
  ASSERT_TRUE(again);
  EXPECT_EQ(hexOf(*again), hexOf(dataBlock("0500000001 0effffffff7fffffff")));
}

TEST(ztsFormat, ReaderEdgeCases) {
  struct Case {
    const char* name;
    Bytes file;
    std::optional<Value> tree;  // nothing: the read fails with the code below
    ZTSErrorCode code = ZTSErrorCode::cannotRead;
  };
  Bytes trailing = dataBlock("0500000001 00 01 00000001");
  trailing.push_back(0x42);
  const Case cases[] = {
      {"boolean cut at the end of the data block reads as false", dataBlock("0500000001 09"),
       array({Value(Number::boolean(false))})},
      {"records after a complete tree and bytes after the block are ignored", trailing, array({Value()})},
      {"array with too large a count is empty; its records go to the next container",
       dataBlock("0500000002 05ffffffff 0500000001 0100000009"), array({array({}), array({Value(Number::int32(9))})})},
      {"array whose count no record backs", dataBlock("05ffffffff"), array({})},
      {"later equal key replaces an earlier one",
       hex("abcdabcd 00000004 00026b00 da7ada7a 00000019 0b00000002 0300000000 0100000001 0300000000 0100000002"),
       Value(Dictionary{{"k", Value(Number::int32(2))}})},
      {"dictionary with fewer children than pairs", dataBlock("0b00000002 00 00 00"), std::nullopt},
      {"unknown tag 4", dataBlock("0500000001 04"), std::nullopt, ZTSErrorCode::unsupportedValue},
      {"tag 16", dataBlock("10"), std::nullopt, ZTSErrorCode::unsupportedValue},
      {"four bytes that are neither sentinel", hex("01020304"), std::nullopt},
      {"no bytes", Bytes(), std::nullopt},
      {"empty data block", dataBlock(""), std::nullopt},
      {"data block shorter than its length", hex("da7ada7a 00000009 0500000001"), std::nullopt},
      {"payload cut short", dataBlock("0100"), std::nullopt},
      {"string record without string block", dataBlock("0300000000"), std::nullopt},
      {"offset that starts no entry", hex("abcdabcd 00000004 00026100 da7ada7a 00000005 0300000001"), std::nullopt},
      {"string block shorter than its length", hex("abcdabcd 00000010 00026100"), std::nullopt},
      {"second word not the data sentinel", hex("abcdabcd 00000004 00026100 abcdabcd"), std::nullopt},
      {"bad entry ends the string block, earlier entries stay",
       hex("abcdabcd 0000000a 00026100 0002ff00 0001 da7ada7a 00000005 0300000000"), Value("a")},
      {"record pointing behind a bad entry", hex("abcdabcd 00000008 00026100 0002ff00 da7ada7a 00000005 0300000004"),
       std::nullopt},
      {"entry without its zero byte is not read past",
       hex("abcdabcd 00000008 00026162 00026300 da7ada7a 00000005 0300000004"), std::nullopt},
      {"text ends at its first zero byte", hex("abcdabcd 00000006 0004 610062 00 da7ada7a 00000005 0300000000"),
       Value("a")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = ZTSParser::parseData(c.file);
    if (c.tree) {
      ASSERT_TRUE(read);
      EXPECT_EQ(*read, *c.tree);
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().code, c.code);
    }
  }
}

TEST(ztsFormat, NestingIsCappedSoNoFileExhaustsTheStack) {
  // A chain of arrays, each holding the next: 256 levels read, 257 do not.
  const auto chain = [](std::size_t levels) {
    std::string records;
    for (std::size_t i = 0; i + 1 < levels; ++i) records += "0500000001";
    return dataBlock(records + "0500000000");
  };
  EXPECT_TRUE(ZTSParser::parseData(chain(kMaxDepth)));
  const auto deep = ZTSParser::parseData(chain(kMaxDepth + 1));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().code, ZTSErrorCode::cannotRead);
  // A hundred thousand levels fail as quickly.
  const auto deeper = ZTSParser::parseData(chain(100000));
  ASSERT_FALSE(deeper);
}

TEST(ztsFormat, WriterRefusesWhatTheFormatCannotHold) {
  const struct {
    const char* name;
    Value tree;
  } cases[] = {
      {"text of 65,535 bytes", Value(std::string(65535, 'x'))},
      {"text that is not UTF-8", array({Value(std::string("\xff"))})},
      {"number of an unknown kind", Value(Number(static_cast<Number::Kind>('x'), std::int64_t(1)))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto written = ZTSSerializer::serializeObject(c.tree);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, ZTSErrorCode::unsupportedValue);
  }
  // The longest text that fits: length field 0xffff.
  const auto longest = ZTSSerializer::serializeObject(Value(std::string(65534, 'y')));
  ASSERT_TRUE(longest);
  EXPECT_EQ((*longest)[8], 0xff);
  EXPECT_EQ((*longest)[9], 0xff);
  EXPECT_EQ(ZTSParser::parseData(*longest)->asString().size(), 65534u);
}

TEST(ztsFormat, NumbersCompareByValueAcrossKinds) {
  EXPECT_EQ(Number::int32(1), Number::uint64(1));
  EXPECT_EQ(Number::int32(1), Number::float64(1.0));
  EXPECT_FALSE(Number::int64(-1) == Number::uint64(~0ULL));
  EXPECT_EQ(hashValue(Value(Number::int32(7))), hashValue(Value(Number::uint64(7))));
  // A dictionary with many keys merges duplicates through the hash path too.
  Dictionary d;
  for (int i = 0; i < 40; ++i) d.append(Value(Number::int32(i % 20)), Value(Number::int32(i)));
  d.removeDuplicateKeys();
  ASSERT_EQ(d.size(), 20u);
  EXPECT_EQ(d.pairs()[3].second, Value(Number::int32(23)));
}
