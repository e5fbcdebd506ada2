// The XML layer's foundations: string conversions and exception messages, the parser's life
// cycle and memory manager, and the value converters.

#include "XML/XML_Converters.h"
#include "XML/XML_Exception.h"
#include "XML/XML_Lib.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/DOMLSException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLString.hpp>

namespace {

using xml::XercesString_t;

TEST(LegacyXmlStringTest, SurrogatePairsRoundTrip) {
  const std::wstring face = L"a\U0001F600b\U00010000";
  const XercesString_t units = xml::WideToXerces(face);
  EXPECT_EQ(units, (XercesString_t{u'a', 0xD83D, 0xDE00, u'b', 0xD800, 0xDC00}));
  EXPECT_EQ(xml::XercesToWide(units), face);
  EXPECT_EQ(xml::XercesToWide(static_cast<const char16_t*>(nullptr)), L"");
  EXPECT_EQ(xml::WideToXerces(static_cast<const wchar_t*>(nullptr)), u"");
  // A lone surrogate stays one character; text stops at the first zero.
  EXPECT_EQ(xml::XercesToWide(XercesString_t{0xD800, u'x'}), std::wstring({wchar_t(0xD800), L'x'}));
  EXPECT_EQ(xml::XercesToWide(XercesString_t{u'a', 0, u'b'}), L"a");
}

TEST(LegacyXmlStringTest, OptionalTextsAndQualifiedNames) {
  EXPECT_FALSE(xml::OptXercesString_t(static_cast<const char16_t*>(nullptr)).IsKnown());
  const xml::OptXercesString_t empty(u"");
  EXPECT_TRUE(empty.IsKnown());
  EXPECT_TRUE(empty.Value().empty());
  EXPECT_EQ(xml::QualifiedName(xml::OptXercesString_t(), u"Lap"), u"Lap");
  EXPECT_EQ(xml::QualifiedName(xml::OptXercesString_t(u"tc"), u"Lap"), u"tc:Lap");
  EXPECT_EQ(xml::QualifiedName(empty, u"Lap"), u":Lap");
  EXPECT_THROW(xml::OptXercesString_t().Value(), glo::Assert_t);
}

TEST(LegacyXmlStringTest, ConvertedParserExceptions) {
  const xml::Lib_t lib;
  try {
    xml::ConvertDomException(xercesc::DOMException(8, 0, xml::Lib_t::Memory()), L"");
  } catch (const xml::DomException_t& e) {
    EXPECT_EQ(e.Code(), 8);
    EXPECT_EQ(e.Message().rfind(L"Dom Exception code is: 8\nDom Exception Message is: ", 0), 0u) << e.what();
  }
  try {
    xml::ConvertDomLSException(xercesc::DOMLSException(81, 0, xml::Lib_t::Memory()), L"handler text");
  } catch (const xml::DomLSException_t& e) {
    EXPECT_EQ(e.Code(), 81);
    const std::wstring tail = L"DomLSException info from error handler: 'handler text'\n";
    ASSERT_GE(e.Message().size(), tail.size());
    EXPECT_EQ(e.Message().substr(e.Message().size() - tail.size()), tail);
    EXPECT_EQ(e.Message().rfind(L"DomLSException code is: 81", 0), 0u);
  }
  try {
    xml::ConvertDomException(xercesc::DOMException(8, 0, xml::Lib_t::Memory()), L"doc.tcx");
  } catch (const xml::DomException_t& e) {
    EXPECT_EQ(e.Message().rfind(L"Dom Error in document: 'doc.tcx'\nDom Exception code is: 8", 0), 0u);
  }
}

TEST(LegacyXmlLibTest, PoolsCountChunksAndTheHeapItsUsableSize) {
  xml::MemoryManager_t memory;
  struct Case {
    size_t size;
    uint64_t counted;
  };
  const Case cases[] = {{0, 16}, {1, 16}, {16, 16}, {17, 32}, {255, 256}, {256, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    void* p = memory.allocate(c.size);
    EXPECT_EQ(memory.BytesInUse(), c.counted);
    memory.deallocate(p);
    EXPECT_EQ(memory.BytesInUse(), 0u);
  }
  void* big = memory.allocate(257);
  EXPECT_GE(memory.BytesInUse(), 257u);
  memory.deallocate(big);
  EXPECT_EQ(memory.BytesInUse(), 0u);
  EXPECT_GE(memory.Peak(), 257u);
  memory.deallocate(nullptr);
  // Chunks still lent out go with the manager.
  for (int i = 0; i < 10000; ++i) memory.allocate(24);
}

TEST(LegacyXmlLibTest, ReleasedBlocksGoBackWhereTheyCameFrom) {
  xml::MemoryManager_t memory;
  // Every size class, past its first block of 4,096 chunks, mixed with heap blocks, released in
  // another order than taken.
  const size_t sizes[] = {1, 16, 17, 40, 100, 255, 256, 257, 4000};
  std::vector<std::pair<void*, size_t>> taken;
  for (int round = 0; round < 5000; ++round)
    for (size_t size : sizes) taken.emplace_back(memory.allocate(size), size);
  for (size_t i = 0; i < taken.size(); i += 2) memory.deallocate(taken[i].first);
  for (size_t i = 1; i < taken.size(); i += 2) memory.deallocate(taken[i].first);
  EXPECT_EQ(memory.BytesInUse(), 0u);
  // A released chunk is lent again by its own pool, and only for its own size class.
  void* chunk = memory.allocate(20);
  memory.deallocate(chunk);
  void* smaller = memory.allocate(16);
  EXPECT_NE(smaller, chunk);
  void* same = memory.allocate(32);
  EXPECT_EQ(same, chunk);
  EXPECT_EQ(memory.BytesInUse(), 48u);
  memory.deallocate(smaller);
  memory.deallocate(same);
  EXPECT_EQ(memory.BytesInUse(), 0u);
}

TEST(LegacyXmlLibTest, BudgetAllowanceAndRecovery) {
  // The real limits scaled down: budget 10,000, allowance 1,000, low water 9,000.
  xml::MemoryManager_t memory(xml::MemoryManager_t::Limits_t{10'000, 1'000, 9'000});
  std::vector<void*> blocks;
  while (memory.BytesInUse() <= 10'000) blocks.push_back(memory.allocate(256));
  EXPECT_THROW(memory.allocate(16), xercesc::OutOfMemoryException);
  EXPECT_EQ(memory.Allowance(), 1'000u);
  // The allowance lets the parser go on for a while, then refuses again.
  while (memory.BytesInUse() <= 11'000) blocks.push_back(memory.allocate(256));
  EXPECT_THROW(memory.allocate(16), xercesc::OutOfMemoryException);
  // Below the low water mark the budget is the plain one again.
  while (memory.BytesInUse() >= 9'000) {
    memory.deallocate(blocks.back());
    blocks.pop_back();
  }
  memory.deallocate(memory.allocate(16));
  EXPECT_EQ(memory.Allowance(), 0u);
  for (void* p : blocks) memory.deallocate(p);
}

TEST(LegacyXmlLibTest, PlatformKeptAfterLightUseAndRenewedAfterHeavyUse) {
  const uint64_t before = xml::Lib_t::InitialisationCount();
  { const xml::Lib_t a; }
  { const xml::Lib_t b; }
  const uint64_t afterLight = xml::Lib_t::InitialisationCount();
  EXPECT_LE(afterLight - before, 1u);
  {
    const xml::Lib_t heavy;
    xml::MemoryManager_t* memory = xml::Lib_t::Memory();
    ASSERT_NE(memory, nullptr);
    void* p = memory->allocate(xml::Lib_t::kHeavyPeak);
    memory->deallocate(p);
  }
  EXPECT_EQ(xml::Lib_t::Memory(), nullptr);  // terminated
  { const xml::Lib_t again; }
  EXPECT_EQ(xml::Lib_t::InitialisationCount(), afterLight + 1);
  EXPECT_NE(xml::Lib_t::Memory(), nullptr);
}

XercesString_t x(const char* text) { return XercesString_t(text, text + std::char_traits<char>::length(text)); }

TEST(LegacyXmlConverterTest, Binary) {
  xml::Bytes_t bytes;
  xml::hexBinaryConverter_t::TextToData(x("0aFFzz7"), bytes);
  EXPECT_EQ(bytes, (xml::Bytes_t{0x0A, 0xFF, 0x00, 0x07}));
  EXPECT_EQ(xml::hexBinaryConverter_t::DataToText({0x0A, 0xFF}), u"0aff");

  xml::Bytes_t fiftySeven(57), fiftyEight(58);
  for (size_t i = 0; i < 58; ++i) fiftyEight[i] = uint8_t(i * 7);
  std::copy(fiftyEight.begin(), fiftyEight.begin() + 57, fiftySeven.begin());
  const XercesString_t line = xml::base64BinaryConverter_t::DataToText(fiftySeven);
  ASSERT_EQ(line.size(), 78u);
  EXPECT_EQ(line.substr(76), u"\r\n");
  const XercesString_t longer = xml::base64BinaryConverter_t::DataToText(fiftyEight);
  EXPECT_EQ(longer.size(), 82u);
  EXPECT_EQ(longer.substr(80), u"==");
  for (const auto& [text, expected] : {std::pair{line, fiftySeven}, std::pair{longer, fiftyEight}}) {
    xml::base64BinaryConverter_t::TextToData(text, bytes);
    EXPECT_EQ(bytes, expected);
  }
  xml::base64BinaryConverter_t::TextToData(x("TW\nFu TWE="), bytes);
  EXPECT_EQ(bytes, (xml::Bytes_t{'M', 'a', 'n', 'M', 'a'}));
  EXPECT_THROW(xml::base64BinaryConverter_t::TextToData(x("TWF"), bytes), xml::Exception_t);
  EXPECT_THROW(xml::base64BinaryConverter_t::TextToData(x("TW*u"), bytes), xml::Exception_t);
}

TEST(LegacyXmlConverterTest, Bytes) {
  int8_t b = 0;
  uint8_t u = 0;
  xml::byteConverter_t::TextToData(x(" -12x"), b);
  EXPECT_EQ(b, -12);
  xml::unsignedByteConverter_t::TextToData(x("172"), u);
  EXPECT_EQ(u, 172);
  xml::unsignedByteConverter_t::TextToData(x("none"), u);
  EXPECT_EQ(u, 0);
  EXPECT_THROW(xml::byteConverter_t::TextToData(x("200"), b), xml::Exception_t);
  EXPECT_THROW(xml::unsignedByteConverter_t::TextToData(x("300"), u), xml::Exception_t);
  EXPECT_THROW(xml::unsignedByteConverter_t::TextToData(x("-1"), u), xml::Exception_t);
  EXPECT_THROW(xml::unsignedByteConverter_t::TextToData(x("99999999999"), u), xml::Exception_t);
  EXPECT_EQ(xml::byteConverter_t::DataToText(-56), u"-56");
}

TEST(LegacyXmlConverterTest, DateTimes) {
  struct Case {
    const char* text;
    const wchar_t* utc;
  };
  const Case cases[] = {
      {"2016-10-03", L"2016-10-03T12:00:00Z"},
      {"2016-10-03T11:26:50+02:00", L"2016-10-03T09:26:50Z"},
      {"2016-10-03T11:26:50.750Z", L"2016-10-03T11:26:50Z"},
      {"2016-10-03T11:26:50-01:30", L"2016-10-03T12:56:50Z"},
      {"1960-05-01T00:00:00Z", L"1970-01-01T00:00:00Z"},
      {"1970-01-01T00:30:00+01:00", L"1970-01-01T00:00:00Z"},  // never the current time
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    glo::Time_t t;
    xml::dateTimeConverter_t::TextToData(x(c.text), t);
    EXPECT_EQ(t.StrUtc(), c.utc);
    EXPECT_EQ(xml::dateTimeConverter_t::DataToText(t), xml::WideToXerces(c.utc));
  }
  for (const char* bad : {"2016-xx-03", "2016", "2016-10-03Tab:00:00Z", "2016-10-03T11:26", "2016-10-03T11:26:50+02"}) {
    SCOPED_TRACE(bad);
    glo::Time_t t;
    EXPECT_THROW(xml::dateTimeConverter_t::TextToData(x(bad), t), xml::ParseException_t);
  }
}

TEST(LegacyXmlConverterTest, Durations) {
  struct Case {
    const char* text;
    double seconds;
  };
  const Case cases[] = {
      {"P1DT2H30M15.5S", 95415.5}, {"P2Y3M", 0}, {"-PT1.000S", -1}, {"PT90.5S", 90.5}, {"P1D", 86400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    glo::TimeSpan_t span;
    xml::durationConverter_t::TextToData(x(c.text), span);
    EXPECT_DOUBLE_EQ(span.Seconds(), c.seconds);
  }
  EXPECT_EQ(xml::durationConverter_t::DataToText(glo::TimeSpan_t(-1)), u"-PT1.000S");
  EXPECT_EQ(xml::durationConverter_t::DataToText(glo::TimeSpan_t(90.5)), u"PT90.500S");
  for (const char* bad : {"1DT2H", "PxD", "PTxS", "PT1HxM"}) {
    SCOPED_TRACE(bad);
    glo::TimeSpan_t span;
    EXPECT_THROW(xml::durationConverter_t::TextToData(x(bad), span), xml::ParseException_t);
  }
  EXPECT_EQ(xml::NString(u"Caf\u00E9", win::gcWindows1252Encoding), "Caf\xE9");
}

}  // namespace
