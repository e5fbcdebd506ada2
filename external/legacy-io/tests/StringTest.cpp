// Strings on ICU: conversions in each encoding, case maps, classes, trimming, tokens, byte
// lengths, comparators and the numbered placeholders of resource strings.

#include "GLO/GLO_Assert.h"
#include "GLO/GLO_String.h"
#include "WIN/WIN_Resource.h"

#include <gtest/gtest.h>

namespace {

using Tokens = std::vector<std::wstring>;

TEST(LegacyStringTest, ConversionsInEachEncoding) {
  const struct {
    const char* name;
    std::wstring wide;
    win::Encoding_t encoding;
    std::string narrow;
  } cases[] = {
      {"utf-8", L"K\u00F6ln \U0001F600", win::gcUtf8Encoding, "K\xC3\xB6ln \xF0\x9F\x98\x80"},
      {"ascii", L"plain", win::gcAsciiEncoding, "plain"},
      {"1252", L"\u20AC\u00E9", win::gcWindows1252Encoding, "\x80\xE9"},
      {"latin-1", L"\u00E9", win::gcLatin1Encoding, "\xE9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(glo::string(c.wide, c.encoding), c.narrow);
    EXPECT_EQ(glo::wstring(c.narrow, c.encoding), c.wide);
  }
  // Text the encoding lacks converts with substitutes; bytes that do not decode give nothing.
  EXPECT_EQ(glo::string(L"a\u00E9b", win::gcAsciiEncoding).size(), 3u);
  EXPECT_EQ(glo::wstring(std::string("\xC3\x28"), win::gcUtf8Encoding), L"");
  EXPECT_EQ(glo::wstring(std::string("a\x80"), win::gcAsciiEncoding), L"");
  // A character that is no code point makes no string.
  EXPECT_EQ(glo::string(std::wstring(1, wchar_t(0x110000)), win::gcUtf8Encoding), "");
  EXPECT_EQ(glo::wstring(std::string("ab\0cd", 5), win::gcUtf8Encoding), L"ab");
  EXPECT_EQ(glo::WStringWithString(u"\xD800"), L"");
  EXPECT_EQ(glo::StringWithUUID().size(), 36u);
}

TEST(LegacyStringTest, CaseMapsAndClasses) {
  EXPECT_EQ(glo::toupperstr(std::wstring(L"stra\u00DFe")), L"STRASSE");
  EXPECT_EQ(glo::tolowerstr(std::string("\xC9T\xC9"), win::gcLatin1Encoding), "\xE9t\xE9");
  EXPECT_EQ(glo::to_upper(L'\u00DF'), L'S');
  EXPECT_EQ(glo::toupperstr(std::wstring(1, wchar_t(0xD800))), std::wstring(1, wchar_t(0xD800)));
  std::wstring range = L"ABCdef";
  glo::to_lower(range.data(), range.data() + 3);
  EXPECT_EQ(range, L"abcdef");

  const struct {
    wchar_t c;
    bool printable, whitespace, alpha, numeric, alnum;
  } classes[] = {
      {L' ', false, true, false, false, false},
      {L'.', true, false, false, false, false},
      {L'+', false, false, false, false, false},
      {L'\u0665', true, false, false, true, true},  // Arabic-Indic five
      {L'\u00A0', false, true, false, false, false},
      {L'\u00E9', true, false, true, false, true},
      {L'\U0001F600', false, false, false, false, false},
  };
  for (const auto& k : classes) {
    SCOPED_TRACE(int(k.c));
    EXPECT_EQ(glo::IsPrintable(k.c), k.printable);
    EXPECT_EQ(glo::IsWhitespace(k.c), k.whitespace);
    EXPECT_EQ(glo::IsAlpha(k.c), k.alpha);
    EXPECT_EQ(glo::IsNumeric(k.c), k.numeric);
    EXPECT_EQ(glo::IsAlphaNumeric(k.c), k.alnum);
  }
  EXPECT_TRUE(glo::IsAlpha('\xE9', win::gcLatin1Encoding));
  EXPECT_FALSE(glo::IsAlpha('\xE9', win::gcUtf8Encoding));  // a lone byte that does not decode
}

TEST(LegacyStringTest, TrimTokensAndLengths) {
  EXPECT_EQ(glo::StrTokenize(L",a,,b,", L","), (Tokens{L"a", L"b"}));
  EXPECT_EQ(glo::StrTokenize(L"", L","), Tokens{});
  EXPECT_EQ(glo::StrTokenize(L"a b", L""), (Tokens{L"a b"}));
  EXPECT_EQ(glo::StrMultiDelimiterTokenize(L"a;b c", L"; "), (Tokens{L"a", L"b", L"c"}));
  EXPECT_EQ(glo::Trim(L"xxaxbxx", L"x"), L"axb");
  EXPECT_EQ(glo::Trim(L"xxx", L"x"), L"");
  EXPECT_EQ(glo::TrimWhiteSpace(L"\u00A0 a\t\n"), L"\u00A0 a");
  EXPECT_EQ(glo::SubStrNoSpaces(L" a b c ", 0, 2, win::gcUtf8Encoding), L"ab");
  EXPECT_EQ(glo::SubStrNoSpaces(L"abc", 5, 2, win::gcUtf8Encoding), L"");
  EXPECT_EQ(glo::TrimToByteLength(L"\u00E9\u00E9\u00E9\u00E9", win::gcUtf8Encoding, 5), L"\u00E9\u00E9");
  EXPECT_EQ(glo::SizeInBytes(L"\u00E9a", win::gcUtf8Encoding), 3u);
  EXPECT_EQ(glo::StrReplaceOccurrences(L"aaa", L"a", L"aa"), L"aaaaaa");
  EXPECT_EQ(glo::StrReplaceOccurrences(L"abc", L"", L"x"), L"abc");
  EXPECT_EQ(glo::LevenshteinDistance(L"kitten", L"sitting"), 3u);
  EXPECT_EQ(glo::LevenshteinDistance(L"", L"abc"), 3u);
  EXPECT_TRUE(win::CaseAndDiacriticInsensitiveStringContains(L"Caf\u00C9 Noir", L"cafe"));
  EXPECT_FALSE(win::CaseAndDiacriticInsensitiveStringContains(L"Cafe", L""));
}

TEST(LegacyStringTest, Comparators) {
  EXPECT_TRUE(glo::WNoCaseEqualTo_t()(L"Harbour", L"HARBOUR"));
  EXPECT_TRUE(glo::WNoCaseLessThan_t()(L"apple", L"Banana"));
  EXPECT_FALSE(glo::WNoCaseLessThan_t()(L"Banana", L"apple"));
  const glo::NoCasePartialEqualTo_t partial(win::gcUtf8Encoding);
  EXPECT_TRUE(partial("Harbour 42", "harbour"));
  EXPECT_FALSE(partial("harb", "Harbour"));
  EXPECT_TRUE(glo::NoCaseEqualTo_t(win::gcLatin1Encoding)("\xC9t\xE9", "\xE9T\xC9"));
  EXPECT_TRUE(glo::WNoCasePartialLessThan_t()(L"abc", L"abd"));
}

TEST(LegacyStringTest, PlatformStringHelpers) {
  EXPECT_EQ(glo::StringByStrippingHtml(u"a<p>b</p>c<BR>d"), u"ab\nc\nd");
  EXPECT_EQ(glo::StringByStrippingHtml(u"no tags <> here"), u"no tags <> here");
  EXPECT_EQ(glo::StringByTrimmingNewlineCharacters(u"\n\r x \x85"), u" x ");
  EXPECT_EQ(glo::UrlWithFreeformString("example.com/a"), "http://example.com/a");
  EXPECT_EQ(glo::UrlWithFreeformString("ftp://h/x"), "ftp://h/x");
  EXPECT_EQ(glo::UrlWithFreeformString("/"), "file:///");
}

TEST(LegacyStringTest, NumberedPlaceholders) {
  const struct {
    const char* name;
    std::wstring text;
    std::vector<std::wstring> arguments;
    std::wstring result;
  } cases[] = {
      {"order from the placeholders", L"%2$@ %1$@", {L"x", L"y"}, L"y x"},
      {"one argument twice", L"%1$@-%1$@", {L"a"}, L"a-a"},
      {"arguments are never searched", L"%1$@ and %2$@", {L"%2$@", L"b"}, L"%2$@ and b"},
      {"no placeholder", L"plain", {}, L"plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(glo::StringReplaceCopy(c.text, c.arguments, __FILE__, __LINE__), c.result);
  }
  const struct {
    const char* name;
    std::wstring text;
    std::vector<std::wstring> arguments;
  } faults[] = {
      {"an unused argument", L"%1$@", {L"a", L"b"}},
      {"a placeholder without argument", L"%3$@", {L"a"}},
      {"a malformed placeholder", L"x$@", {L"a"}},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.name);
    EXPECT_THROW(glo::StringReplaceCopy(f.text, f.arguments, "caller.cpp", 5), glo::Assert_t);
  }
  EXPECT_TRUE(glo::Blackbox().CurrentText().ends_with("\nFile: caller.cpp Line: 5"));
}

}  // namespace
