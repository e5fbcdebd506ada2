#pragma once
// Text of the legacy libraries: wide strings hold one Unicode code point per 32-bit character;
// narrow strings are bytes in an encoding passed alongside (WIN_Encoding.h). Conversions,
// case maps, character classes and collation go through ICU.

#include "WIN/WIN_Encoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace glo {

// The encoding of exception texts: Windows code page 1252.
win::Encoding_t gcErrStdEncoding();

// Wide to narrow in the encoding. Text the encoding holds converts up to its first NUL; text it
// lacks converts with substitutes. Empty when a character is no valid code point.
std::string string(const wchar_t* text, win::Encoding_t encoding);
std::string string(const std::wstring& text, win::Encoding_t encoding);
// Narrow to wide, up to the first NUL; empty when the bytes do not decode in the encoding.
std::wstring wstring(const char* text, win::Encoding_t encoding, bool ignored = false);
std::wstring wstring(const std::string& text, win::Encoding_t encoding);

// The platform string: UTF-16 units.
using PlatformString = std::u16string;
// Narrow text up to its first NUL as a platform string; nothing when it does not decode.
std::optional<PlatformString> StringWithNString(const std::string& text, win::Encoding_t encoding);
// Nothing when a character is no valid code point.
std::optional<PlatformString> StringWithWString(const std::wstring& text);
std::string NStringWithString(const PlatformString& text, win::Encoding_t encoding);
// Empty when the text holds a NUL or an unpaired surrogate.
std::wstring WStringWithString(const PlatformString& text);
// A new random UUID, upper-case, 8-4-4-4-12.
PlatformString StringWithUUID();
// Without leading and trailing U+000A..U+000D and U+0085.
PlatformString StringByTrimmingNewlineCharacters(const PlatformString& text);
// Tags removed; "</p>", "<br>" and "<br/>" (any case) become line feeds.
PlatformString StringByStrippingHtml(const PlatformString& text);
// The text of "<Multiple>" in the table "GLO_mac", marking a field with different values.
PlatformString MultipleTokenString();
bool IsMultipleTokenString(const PlatformString& text);
// A path that exists becomes a file URL; other text without "://" gets "http://" in front.
std::string UrlWithFreeformString(const std::string& text);

// Case maps of the root locale, whole strings at once.
std::string tolowerstr(const std::string& text, win::Encoding_t encoding);
std::string toupperstr(const std::string& text, win::Encoding_t encoding);
std::wstring tolowerstr(const std::wstring& text, win::Encoding_t encoding = win::gcUtf8Encoding);
std::wstring toupperstr(const std::wstring& text, win::Encoding_t encoding = win::gcUtf8Encoding);
char to_upper(char c, win::Encoding_t encoding);
char to_lower(char c, win::Encoding_t encoding);
wchar_t to_upper(wchar_t c);
wchar_t to_lower(wchar_t c);
void to_lower(char* begin, char* end, win::Encoding_t encoding);
void to_lower(wchar_t* begin, wchar_t* end);

// Character classes (a narrow character is decoded alone in its encoding).
bool IsPrintable(char c, win::Encoding_t encoding);
bool IsWhitespace(char c, win::Encoding_t encoding);
bool IsAlpha(char c, win::Encoding_t encoding);
bool IsNumeric(char c, win::Encoding_t encoding);
bool IsAlphaNumeric(char c, win::Encoding_t encoding);
bool IsPrintable(wchar_t c);
bool IsWhitespace(wchar_t c);
bool IsAlpha(wchar_t c);
bool IsNumeric(wchar_t c);
bool IsAlphaNumeric(wchar_t c);

std::wstring Trim(const std::wstring& text, const std::wstring& set);
std::wstring TrimWhiteSpace(const std::wstring& text);
std::wstring SubStrNoSpaces(const std::wstring& text, size_t start, size_t maxLength, win::Encoding_t encoding);
std::vector<std::wstring> StrTokenize(const std::wstring& text, const std::wstring& delimiters);
std::vector<std::wstring> StrMultiDelimiterTokenize(const std::wstring& text, const std::wstring& delimiters);
size_t SizeInBytes(const std::wstring& text, win::Encoding_t encoding);
std::wstring TrimToByteLength(const std::wstring& text, win::Encoding_t encoding, size_t maxBytes);
uint32_t LevenshteinDistance(const std::wstring& a, const std::wstring& b);
std::wstring StrReplaceOccurrences(const std::wstring& text, const std::wstring& search,
                                   const std::wstring& replacement);

// Numbered placeholders "%1$@" .. "%9$@" replaced by the arguments; a malformed placeholder, a
// missing argument or an unused argument is an assertion failure at the caller's location.
void StringReplace(std::wstring& text, const std::vector<std::wstring>& arguments, const char* file, unsigned line);
void StringReplace(std::wstring& text, const std::wstring& argument, const char* file, unsigned line);
std::wstring StringReplaceCopy(const std::wstring& text, const std::vector<std::wstring>& arguments, const char* file,
                               unsigned line);
std::wstring StringReplaceCopy(const std::wstring& text, const std::wstring& argument, const char* file, unsigned line);

// Localized case-insensitive comparators (the user's locale) and literal prefix comparators.
struct WNoCaseLessThan_t {
  bool operator()(const std::wstring& a, const std::wstring& b) const;
};
struct WNoCaseEqualTo_t {
  bool operator()(const std::wstring& a, const std::wstring& b) const;
};
struct WNoCasePartialLessThan_t {
  bool operator()(const std::wstring& a, const std::wstring& b) const;
};
// True when b is a prefix of a, ignoring case.
struct WNoCasePartialEqualTo_t {
  bool operator()(const std::wstring& a, const std::wstring& b) const;
};
class NoCaseLessThan_t {
 public:
  explicit NoCaseLessThan_t(win::Encoding_t encoding) : mEncoding(encoding) {}
  bool operator()(const std::string& a, const std::string& b) const;

 private:
  win::Encoding_t mEncoding;
};
class NoCaseEqualTo_t {
 public:
  explicit NoCaseEqualTo_t(win::Encoding_t encoding) : mEncoding(encoding) {}
  bool operator()(const std::string& a, const std::string& b) const;

 private:
  win::Encoding_t mEncoding;
};
class NoCasePartialEqualTo_t {
 public:
  explicit NoCasePartialEqualTo_t(win::Encoding_t encoding) : mEncoding(encoding) {}
  bool operator()(const std::string& a, const std::string& b) const;

 private:
  win::Encoding_t mEncoding;
};

}  // namespace glo

namespace win {

// True when the part occurs in the text ignoring case and diacritics; an empty part never does.
bool CaseAndDiacriticInsensitiveStringContains(const std::wstring& text, const std::wstring& part);

}  // namespace win
