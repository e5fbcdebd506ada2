// The text forms of simple values: what each converter writes and how leniently it reads, and
// how a value class reads element and attribute nodes.

#include "TCX/TC2/TC2_All.h"
#include "TcxTestSupport.h"
#include "XML/XML_SchemaBuiltIn.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace tcxtest::values;

std::u16string text(const char* s) { return xml::WideToXerces(std::wstring(s, s + std::char_traits<char>::length(s))); }

TEST(TcxConverters, DecimalsAndFloatsAreWrittenWithSevenDigits) {
  const struct {
    double value;
    const char* written;
  } rows[] = {{2.5, "2.5000000"}, {-0.1, "-0.1000000"},       {0.000000001, "0.0000000"}, {47.123456789, "47.1234568"},
              {0, "0.0000000"},   {1609.344, "1609.3440000"}, {-122.3, "-122.3000000"},   {100000, "100000.0000000"}};
  for (const auto& row : rows)
    EXPECT_EQ(xml::decimalConverter_t::DataToText(row.value), text(row.written)) << row.value;
  EXPECT_EQ(xml::floatConverter_t::DataToText(1.5f), u"1.5000000");
}

TEST(TcxConverters, NumbersAreReadLikeAStreamReadsThem) {
  const struct {
    const char* text;
    double value;
  } rows[] = {{"2.5", 2.5}, {"  12.25", 12.25}, {"3.5km", 3.5}, {"abc", 0}, {"", 0}, {"-1e2", -100}};
  for (const auto& row : rows) {
    double value = 99;
    xml::decimalConverter_t::TextToData(text(row.text), value);
    EXPECT_DOUBLE_EQ(value, row.value) << row.text;
  }
  uint16_t u16 = 7;
  xml::unsignedShortConverter_t::TextToData(u"65535", u16);
  EXPECT_EQ(u16, 65535);
  xml::unsignedShortConverter_t::TextToData(u"x", u16);
  EXPECT_EQ(u16, 0);
  uint32_t u32 = 7;
  xml::unsignedIntConverter_t::TextToData(u"4294967295", u32);
  EXPECT_EQ(u32, 4294967295u);
  EXPECT_EQ(xml::unsignedIntConverter_t::DataToText(3412345678u), u"3412345678");
  EXPECT_EQ(xml::unsignedShortConverter_t::DataToText(600), u"600");
}

TEST(TcxConverters, BooleansAreTrueOnlyForTrueAndOne) {
  const struct {
    const char16_t* text;
    bool value;
  } rows[] = {{u"true", true}, {u"1", true}, {u" true", false}, {u"TRUE", false}, {u"0", false}, {u"false", false}};
  for (const auto& row : rows) {
    bool value = !row.value;
    xml::booleanConverter_t::TextToData(row.text, value);
    EXPECT_EQ(value, row.value) << xml::XercesToWide(row.text).size();
  }
  EXPECT_EQ(xml::booleanConverter_t::DataToText(true), u"true");
  EXPECT_EQ(xml::booleanConverter_t::DataToText(false), u"false");
}

TEST(TcxConverters, DateTimesAreWrittenInUtcWithoutFraction) {
  glo::Time_t time(int64_t(0));
  xml::dateTimeConverter_t::TextToData(u"2007-05-14T11:03:07.75+02:00", time);
  EXPECT_EQ(xml::dateTimeConverter_t::DataToText(time), u"2007-05-14T09:03:07Z");
  xml::dateTimeConverter_t::TextToData(u"2007-05-14", time);
  EXPECT_EQ(xml::dateTimeConverter_t::DataToText(time), u"2007-05-14T12:00:00Z");
}

TEST(TcxConverters, BytesReadInPlaceAsTheStreamReadsThem) {
  // Plain digits (with a sign) are read without a stream; the rest as before.
  const struct {
    const char* text;
    int value;  // -1000: refused
  } rows[] = {{"7", 7},     {"+7", 7},      {"007", 7},    {"-0", 0},
              {"255", 255}, {"256", -1000}, {"-1", -1000}, {"123456789012345678", -1000},
              {"12 ", 12},  {" 12", 12},    {"1.5", 1},    {"99999999999999999999", -1000}};
  for (const auto& row : rows) {
    uint8_t value = 99;
    if (row.value == -1000) {
      EXPECT_THROW(xml::unsignedByteConverter_t::TextToData(text(row.text), value), xml::Exception_t) << row.text;
      continue;
    }
    xml::unsignedByteConverter_t::TextToData(text(row.text), value);
    EXPECT_EQ(value, row.value) << row.text;
  }
  int8_t signedValue = 0;
  xml::byteConverter_t::TextToData(u"-128", signedValue);
  EXPECT_EQ(signedValue, -128);
  EXPECT_THROW(xml::byteConverter_t::TextToData(u"-129", signedValue), xml::Exception_t);
}

TEST(TcxConverters, PlainUtcTimesReadAsEveryOtherForm) {
  const struct {
    const char16_t* plain;
    const char16_t* other;
  } rows[] = {{u"2009-03-05T07:08:09Z", u"2009-03-05T08:08:09+01:00"},
              {u"2000-02-29T23:59:59Z", u"2000-02-29T23:59:59.0Z"},
              {u"1969-12-31T23:59:59Z", u"1969-12-31T23:59:59+00:00"},
              {u"2009-03-05T07:08:00Z", u"2009-03-05T07:08:0xZ"},
              {u"2038-01-19T03:14:08Z", u"2038-1-19T03:14:08Z"}};
  for (const auto& row : rows) {
    glo::Time_t plain(int64_t(1)), other(int64_t(2));
    xml::dateTimeConverter_t::TextToData(row.plain, plain);
    xml::dateTimeConverter_t::TextToData(row.other, other);
    EXPECT_EQ(plain.Seconds(), other.Seconds()) << xml::XercesToWide(row.plain).size();
    // A time before 1970 is taken as 1970 itself.
    EXPECT_EQ(xml::dateTimeConverter_t::DataToText(plain),
              row.plain[0] == u'1' ? std::u16string(u"1970-01-01T00:00:00Z") : std::u16string(row.plain));
  }
}

TEST(TcxConverters, PositiveIntegersRefuseZeroOnlyWhenChecked) {
  uint32_t zero = 0;
  EXPECT_THROW(xml::positiveIntegerConverter_t::CheckData(zero), glo::OutOfRange_t);
  uint32_t one = 1;
  EXPECT_NO_THROW(xml::positiveIntegerConverter_t::CheckData(one));
  // Reading takes what the document holds.
  const tcxtest::Dom dom("<Step><StepId>0</StepId></Step>");
  EXPECT_EQ(tc2::StepId_t(dom.First("StepId"), dom.Stream()).Value(), 0u);
}

TEST(TcxConverters, ValueNodesAreReadFromTheirFirstTextOrCdata) {
  const tcxtest::Dom dom(
      "<V a=\"2.5\"><Cdata><![CDATA[x<y]]></Cdata><Mixed>before<b/>after</Mixed><Empty/><Name>Ann</Name>"
      "<Element><b/>late</Element><Number/><Flag/><When/></V>");
  EXPECT_EQ(String(dom.First("Cdata"), dom.Stream()).Value(), L"x<y");
  EXPECT_EQ(String(dom.First("Mixed"), dom.Stream()).Value(), L"before");
  EXPECT_EQ(String(dom.First("Empty"), dom.Stream()).Value(), L"");
  EXPECT_DOUBLE_EQ(Decimal(xml::FindAttributeByName(dom.Root(), L"a"), dom.Stream()).Value(), 2.5);
  // A numeric or boolean element without content reads as 0 or false; a date-time as now.
  EXPECT_EQ(UShort(dom.First("Number"), dom.Stream()).Value(), 0);
  EXPECT_EQ(UInt(dom.First("Number"), dom.Stream()).Value(), 0u);
  EXPECT_EQ(Float(dom.First("Number"), dom.Stream()).Value(), 0.0f);
  EXPECT_EQ(Decimal(dom.First("Number"), dom.Stream()).Value(), 0.0);
  EXPECT_FALSE(Boolean(dom.First("Flag"), dom.Stream()).Value());
  const glo::Time_t before;
  EXPECT_GE(DateTime(dom.First("When"), dom.Stream()).Value().Seconds(), before.Seconds());
  try {
    String(dom.First("Element"), dom.Stream());
    ADD_FAILURE() << "an element as first child was read";
  } catch (const glo::Assert_t& e) {
    EXPECT_EQ(e.File(), "../XML/XML_SchemaBuiltin");
    EXPECT_EQ(e.Line(), 56);
  }
  try {
    String(nullptr, dom.Stream());
    ADD_FAILURE() << "a missing node was read";
  } catch (const glo::Assert_t& e) {
    EXPECT_EQ(e.File(), "../XML/XML_SchemaBuiltin");
    EXPECT_EQ(e.Line(), 51);
  }
}

TEST(TcxConverters, AnEmptyStringIsWrittenAsAnEmptyTextNode) {
  const tc2::Plan_t plan(tc2::RestrictedToken_t(tc2::Token_t(L"x")), {}, tc2::TrainingType_t(tc2::Token_t(L"Course")),
                         Boolean(true));
  tc2::Week_t week(String(L""), DateTime(glo::Time_t(2010, 6, 1, 8, 30, 5)));
  const std::string written = tcxtest::WriteElement(week, L"Week", tc2::gXmlNamespace);
  EXPECT_NE(written.find("<Notes></Notes>"), std::string::npos) << written;
  EXPECT_NE(written.find("StartDay=\"2010-06-01T08:30:05Z\""), std::string::npos) << written;
  const std::string planText = tcxtest::WriteElement(plan, L"Plan", tc2::gXmlNamespace);
  // Attributes carry no order in XML; the serializer lists them as the DOM keeps them.
  EXPECT_NE(planText.find("Type=\"Course\""), std::string::npos) << planText;
  EXPECT_NE(planText.find("IntervalWorkout=\"true\""), std::string::npos) << planText;
}

}  // namespace
