#include "GLO/GLO_String.h"

#include "GLO/GLO_Assert.h"
#include "WIN/WIN_Misc.h"
#include "WIN/WIN_Resource.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <locale.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

namespace {

const char* converterName(win::Encoding_t encoding) { return win::ConverterName(encoding); }

// One converter per encoding and thread; ICU converters are not thread-safe.
UConverter* converter(win::Encoding_t encoding) {
  struct Cache {
    std::map<win::Encoding_t, UConverter*> converters;
    ~Cache() {
      for (auto& [encoding, c] : converters) ucnv_close(c);
    }
  };
  thread_local Cache cache;
  auto it = cache.converters.find(encoding);
  if (it != cache.converters.end()) return it->second;
  const char* name = converterName(encoding);
  if (!name) return nullptr;
  UErrorCode err = U_ZERO_ERROR;
  UConverter* c = ucnv_open(name, &err);
  if (U_FAILURE(err)) return nullptr;
  cache.converters.emplace(encoding, c);
  return c;
}

bool toUtf16(const wchar_t* text, size_t length, std::u16string& out) {
  out.clear();
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const uint32_t c = uint32_t(text[i]);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c >= 0x10000) {
      out.push_back(char16_t(0xD7C0 + (c >> 10)));
      out.push_back(char16_t(0xDC00 | (c & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
  }
  return true;
}

// Unpaired surrogates fail.
bool fromUtf16(const char16_t* text, size_t length, std::wstring& out) {
  out.clear();
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      out.push_back(wchar_t(0x10000 + ((uint32_t(u) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00)));
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    } else {
      out.push_back(wchar_t(u));
    }
  }
  return true;
}

bool encode(const std::u16string& text, win::Encoding_t encoding, bool lossy, std::string& out) {
  UConverter* c = converter(encoding);
  if (!c) return false;
  ucnv_reset(c);
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setFromUCallBack(c, lossy ? UCNV_FROM_U_CALLBACK_SUBSTITUTE : UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr,
                        nullptr, &err);
  out.resize(size_t(UCNV_GET_MAX_BYTES_FOR_STRING(text.size(), ucnv_getMaxCharSize(c))) + 1);
  const int32_t n = ucnv_fromUChars(c, out.data(), int32_t(out.size()), reinterpret_cast<const UChar*>(text.data()),
                                    int32_t(text.size()), &err);
  if (U_FAILURE(err)) {
    out.clear();
    return false;
  }
  out.resize(size_t(n));
  return true;
}

std::optional<std::u16string> decode(const char* bytes, size_t length, win::Encoding_t encoding) {
  UConverter* c = converter(encoding);
  if (!c) return std::nullopt;
  ucnv_reset(c);
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  std::u16string out(length * 2 + 1, u'\0');
  const int32_t n =
      ucnv_toUChars(c, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), bytes, int32_t(length), &err);
  if (U_FAILURE(err)) return std::nullopt;
  out.resize(size_t(n));
  return out;
}

std::optional<std::u16string> caseMap(const std::u16string& text, bool upper) {
  UErrorCode err = U_ZERO_ERROR;
  auto map = [&](UChar* dest, int32_t capacity) {
    return upper ? u_strToUpper(dest, capacity, reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()), "",
                                &err)
                 : u_strToLower(dest, capacity, reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()), "",
                                &err);
  };
  std::u16string out(text.size() + 8, u'\0');
  int32_t n = map(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()));
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    err = U_ZERO_ERROR;
    out.assign(size_t(n) + 1, u'\0');
    n = map(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()));
  }
  if (U_FAILURE(err)) return std::nullopt;
  out.resize(size_t(n));
  return out;
}

std::optional<std::wstring> caseMapWide(const std::wstring& text, bool upper) {
  std::u16string u;
  if (!toUtf16(text.data(), text.size(), u)) return std::nullopt;
  const auto mapped = caseMap(u, upper);
  std::wstring out;
  if (!mapped || !fromUtf16(mapped->data(), mapped->size(), out)) return std::nullopt;
  return out;
}

std::optional<std::string> caseMapNarrow(const std::string& text, win::Encoding_t encoding, bool upper) {
  const auto decoded = decode(text.data(), text.size(), encoding);
  if (!decoded) return std::nullopt;
  const auto mapped = caseMap(*decoded, upper);
  std::string out;
  if (!mapped || !encode(*mapped, encoding, false, out)) return std::nullopt;
  return out;
}

// The category mask of one UTF-16 unit; 0 for a byte that does not decode.
uint32_t unitMask(char16_t unit) { return U_MASK(u_charType(unit)); }
uint32_t wideMask(wchar_t c) {
  if (uint32_t(c) > 0xFFFF) return 0;  // its first unit is a surrogate: no class
  return unitMask(char16_t(c));
}
uint32_t narrowMask(char c, win::Encoding_t encoding) {
  const auto decoded = decode(&c, 1, encoding);
  if (!decoded || decoded->empty()) return 0;
  return unitMask((*decoded)[0]);
}
bool isPrintableMask(uint32_t m) { return m & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK); }
bool isAlphaMask(uint32_t m) { return m & (U_GC_L_MASK | U_GC_M_MASK); }
bool isNumericMask(uint32_t m) { return m & U_GC_ND_MASK; }
bool isAlphaNumericMask(uint32_t m) { return m & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK); }
bool isWhitespaceUnit(uint32_t c, uint32_t m) {
  return (m & U_GC_Z_MASK) || c == 9 || (c >= 0x0A && c <= 0x0D) || c == 0x85;
}

// A case-insensitive collator of the user's locale, one per thread.
UCollator* collator() {
  struct Holder {
    UCollator* c = nullptr;
    Holder() {
      UErrorCode err = U_ZERO_ERROR;
      // The POSIX locale's collation orders by code point, case first: take the root's.
      const std::string locale = uloc_getDefault();
      c = ucol_open(locale.find("POSIX") != std::string::npos || locale == "c" ? "" : locale.c_str(), &err);
      if (U_FAILURE(err)) {
        err = U_ZERO_ERROR;
        c = ucol_open("", &err);
      }
      if (c) ucol_setStrength(c, UCOL_SECONDARY);
    }
    ~Holder() {
      if (c) ucol_close(c);
    }
  };
  thread_local Holder holder;
  return holder.c;
}

std::u16string utf16OrEmpty(const std::wstring& text) {
  std::u16string u;
  if (!toUtf16(text.data(), text.size(), u)) u.clear();
  return u;
}

UCollationResult collate(const std::wstring& a, const std::wstring& b) {
  const std::u16string ua = utf16OrEmpty(a), ub = utf16OrEmpty(b);
  UCollator* c = collator();
  if (!c) return ua < ub ? UCOL_LESS : ua == ub ? UCOL_EQUAL : UCOL_GREATER;
  return ucol_strcoll(c, reinterpret_cast<const UChar*>(ua.data()), int32_t(ua.size()),
                      reinterpret_cast<const UChar*>(ub.data()), int32_t(ub.size()));
}

// The first n units of a (n the shorter length) against the whole of b, case-folded.
int partialCompare(const std::wstring& a, const std::wstring& b) {
  const std::u16string ua = utf16OrEmpty(a), ub = utf16OrEmpty(b);
  const size_t n = std::min(ua.size(), ub.size());
  UErrorCode err = U_ZERO_ERROR;
  return u_strCaseCompare(reinterpret_cast<const UChar*>(ua.data()), int32_t(n),
                          reinterpret_cast<const UChar*>(ub.data()), int32_t(ub.size()), U_FOLD_CASE_DEFAULT, &err);
}

// Decomposed, marks dropped, case-folded.
std::u16string foldForSearch(const std::wstring& text) {
  const std::u16string u = utf16OrEmpty(text);
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&err);
  if (U_FAILURE(err)) return u;
  std::u16string decomposed(u.size() * 4 + 4, u'\0');
  const int32_t n = unorm2_normalize(nfd, reinterpret_cast<const UChar*>(u.data()), int32_t(u.size()),
                                     reinterpret_cast<UChar*>(decomposed.data()), int32_t(decomposed.size()), &err);
  if (U_FAILURE(err)) return u;
  decomposed.resize(size_t(n));
  std::u16string bare;
  for (char16_t unit : decomposed)
    if (!(unitMask(unit) & U_GC_MN_MASK)) bare.push_back(unit);
  std::u16string folded(bare.size() * 3 + 4, u'\0');
  err = U_ZERO_ERROR;
  const int32_t m =
      u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), int32_t(folded.size()),
                    reinterpret_cast<const UChar*>(bare.data()), int32_t(bare.size()), U_FOLD_CASE_DEFAULT, &err);
  if (U_FAILURE(err)) return bare;
  folded.resize(size_t(m));
  return folded;
}

}  // namespace

namespace win {

const char* ConverterName(Encoding_t encoding) {
  switch (encoding) {
    case gcUtf8Encoding: return "UTF-8";
    case gcAsciiEncoding: return "US-ASCII";
    case gcWindows1252Encoding: return "windows-1252";
    case gcLatin1Encoding: return "ISO-8859-1";
    case gcMacRomanEncoding: return "macintosh";
    case gcWindowsLatin2Encoding: return "windows-1250";
    case gcWindowsCyrillicEncoding: return "windows-1251";
    case gcWindowsGreekEncoding: return "windows-1253";
    case gcWindowsLatin5Encoding: return "windows-1254";
    case gcWindowsHebrewEncoding: return "windows-1255";
    case gcWindowsArabicEncoding: return "windows-1256";
    case gcDosThaiEncoding: return "windows-874";
    case gcDosJapaneseEncoding: return "windows-31j";
    case gcDosChineseSimplifiedEncoding: return "windows-936";
    case gcDosKoreanEncoding: return "windows-949";
    case gcDosChineseTraditionalEncoding: return "windows-950";
    default: return nullptr;
  }
}

Encoding_t EncodingOfCodePage(uint16_t codePage) {
  switch (codePage) {
    case 1250: return gcWindowsLatin2Encoding;
    case 1251: return gcWindowsCyrillicEncoding;
    case 1253: return gcWindowsGreekEncoding;
    case 1254: return gcWindowsLatin5Encoding;
    case 1255: return gcWindowsHebrewEncoding;
    case 1256: return gcWindowsArabicEncoding;
    case 874: return gcDosThaiEncoding;
    case 932: return gcDosJapaneseEncoding;
    case 936: return gcDosChineseSimplifiedEncoding;
    case 949: return gcDosKoreanEncoding;
    case 950: return gcDosChineseTraditionalEncoding;
    default: return gcWindows1252Encoding;
  }
}

Encoding_t SystemEncoding() {
  static const Encoding_t encoding = [] {
    locale_t locale = newlocale(LC_CTYPE_MASK, "", locale_t(nullptr));
    if (!locale) return gcAsciiEncoding;
    const std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    if (codeset == "ANSI_X3.4-1968") return gcAsciiEncoding;
    if (codeset == "ISO-8859-1") return gcLatin1Encoding;
    if (codeset == "CP1252") return gcWindows1252Encoding;
    return gcUtf8Encoding;
  }();
  return encoding;
}

bool CaseAndDiacriticInsensitiveStringContains(const std::wstring& text, const std::wstring& part) {
  if (part.empty()) return false;
  const std::u16string p = foldForSearch(part);
  return !p.empty() && foldForSearch(text).find(p) != std::u16string::npos;
}

}  // namespace win

namespace glo {

win::Encoding_t gcErrStdEncoding() {
  static const win::Encoding_t encoding = win::gcWindows1252Encoding;
  return encoding;
}

std::string string(const wchar_t* text, win::Encoding_t encoding) {
  if (!text) return {};
  std::u16string u;
  if (!toUtf16(text, std::wcslen(text), u)) return {};
  std::string out;
  if (encode(u, encoding, false, out)) return out;  // no NUL inside: the input stopped at one
  encode(u, encoding, true, out);
  return out;
}

std::string string(const std::wstring& text, win::Encoding_t encoding) { return string(text.c_str(), encoding); }

std::wstring wstring(const char* text, win::Encoding_t encoding, bool) {
  if (!text) return {};
  const auto decoded = decode(text, std::strlen(text), encoding);
  std::wstring out;
  if (!decoded || !fromUtf16(decoded->data(), decoded->size(), out)) return {};
  return out;
}

std::wstring wstring(const std::string& text, win::Encoding_t encoding) { return wstring(text.c_str(), encoding); }

std::optional<PlatformString> StringWithNString(const std::string& text, win::Encoding_t encoding) {
  const std::string bytes = text.substr(0, text.find('\0'));
  return decode(bytes.data(), bytes.size(), encoding);
}

std::optional<PlatformString> StringWithWString(const std::wstring& text) {
  std::u16string u;
  if (!toUtf16(text.data(), text.size(), u)) return std::nullopt;
  return u;
}

std::string NStringWithString(const PlatformString& text, win::Encoding_t encoding) {
  std::string out;
  if (encode(text, encoding, false, out)) return out.substr(0, out.find('\0'));
  encode(text, encoding, true, out);
  return out;
}

std::wstring WStringWithString(const PlatformString& text) {
  std::wstring out;
  if (!fromUtf16(text.data(), text.size(), out) || out.find(L'\0') != std::wstring::npos) return {};
  return out;
}

PlatformString StringWithUUID() {
  const std::string guid = win::CreateGUID();
  return PlatformString(guid.begin(), guid.end());
}

PlatformString StringByTrimmingNewlineCharacters(const PlatformString& text) {
  auto isNewline = [](char16_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85; };
  size_t begin = 0, end = text.size();
  while (begin < end && isNewline(text[begin])) ++begin;
  while (end > begin && isNewline(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

PlatformString StringByStrippingHtml(const PlatformString& text) {
  PlatformString out = text;
  for (;;) {
    size_t start = out.find(u'<');
    size_t close = PlatformString::npos;
    while (start != PlatformString::npos) {
      close = out.find(u'>', start + 1);
      if (close == PlatformString::npos) return out;
      if (close > start + 1) break;
      start = out.find(u'<', start + 1);
    }
    if (start == PlatformString::npos) return out;
    PlatformString tag = out.substr(start, close - start + 1);
    for (auto& c : tag)
      if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    const bool lineBreak = tag == u"</p>" || tag == u"<br>" || tag == u"<br/>";
    out = out.substr(0, start) + (lineBreak ? PlatformString(u"\n") : PlatformString()) + out.substr(close + 1);
  }
}

PlatformString MultipleTokenString() {
  return StringWithWString(win::LocalizedString(L"GLO_mac", L"<Multiple>")).value_or(u"<Multiple>");
}

bool IsMultipleTokenString(const PlatformString& text) { return text == MultipleTokenString(); }

std::string UrlWithFreeformString(const std::string& text) {
  struct stat st {};
  if (!text.empty() && ::stat(text.c_str(), &st) == 0) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : text) {
      if (std::isalnum(c) || std::strchr("/-._~", c)) {
        url += char(c);
      } else {
        url += '%';
        url += kHex[c >> 4];
        url += kHex[c & 15];
      }
    }
    return url;
  }
  if (text.find("://") == std::string::npos) return "http://" + text;
  return text;
}

std::string tolowerstr(const std::string& text, win::Encoding_t encoding) {
  return caseMapNarrow(text, encoding, false).value_or(text);
}
std::string toupperstr(const std::string& text, win::Encoding_t encoding) {
  return caseMapNarrow(text, encoding, true).value_or(text);
}
std::wstring tolowerstr(const std::wstring& text, win::Encoding_t) { return caseMapWide(text, false).value_or(text); }
std::wstring toupperstr(const std::wstring& text, win::Encoding_t) {
  if (auto mapped = caseMapWide(text, true)) return *mapped;
  std::string line = "glo::toupperstr failed to convert: ";
  for (wchar_t c : text) {
    char unit[16];
    std::snprintf(unit, sizeof(unit), "%#0*x ", 10, unsigned(c));
    line += unit;
  }
  line += "\n";
  win::Log(std::wstring(line.begin(), line.end()));
  return text;
}

char to_upper(char c, win::Encoding_t encoding) {
  const auto mapped = caseMapNarrow(std::string(1, c), encoding, true);
  return mapped && !mapped->empty() ? (*mapped)[0] : c;
}
char to_lower(char c, win::Encoding_t encoding) {
  const auto mapped = caseMapNarrow(std::string(1, c), encoding, false);
  return mapped && !mapped->empty() ? (*mapped)[0] : c;
}
wchar_t to_upper(wchar_t c) {
  const auto mapped = caseMapWide(std::wstring(1, c), true);
  return mapped && !mapped->empty() ? (*mapped)[0] : c;
}
wchar_t to_lower(wchar_t c) {
  const auto mapped = caseMapWide(std::wstring(1, c), false);
  return mapped && !mapped->empty() ? (*mapped)[0] : c;
}
void to_lower(char* begin, char* end, win::Encoding_t encoding) {
  const std::string mapped = tolowerstr(std::string(begin, end), encoding);
  std::copy_n(mapped.begin(), std::min(mapped.size(), size_t(end - begin)), begin);
}
void to_lower(wchar_t* begin, wchar_t* end) {
  const std::wstring mapped = tolowerstr(std::wstring(begin, end));
  std::copy_n(mapped.begin(), std::min(mapped.size(), size_t(end - begin)), begin);
}

bool IsPrintable(char c, win::Encoding_t e) { return isPrintableMask(narrowMask(c, e)); }
bool IsAlpha(char c, win::Encoding_t e) { return isAlphaMask(narrowMask(c, e)); }
bool IsNumeric(char c, win::Encoding_t e) { return isNumericMask(narrowMask(c, e)); }
bool IsAlphaNumeric(char c, win::Encoding_t e) { return isAlphaNumericMask(narrowMask(c, e)); }
bool IsWhitespace(char c, win::Encoding_t e) {
  const auto decoded = decode(&c, 1, e);
  if (!decoded || decoded->empty()) return false;
  return isWhitespaceUnit((*decoded)[0], unitMask((*decoded)[0]));
}
bool IsPrintable(wchar_t c) { return isPrintableMask(wideMask(c)); }
bool IsAlpha(wchar_t c) { return isAlphaMask(wideMask(c)); }
bool IsNumeric(wchar_t c) { return isNumericMask(wideMask(c)); }
bool IsAlphaNumeric(wchar_t c) { return isAlphaNumericMask(wideMask(c)); }
bool IsWhitespace(wchar_t c) { return uint32_t(c) <= 0xFFFF && isWhitespaceUnit(uint32_t(c), wideMask(c)); }

std::wstring Trim(const std::wstring& text, const std::wstring& set) {
  const size_t begin = text.find_first_not_of(set);
  if (begin == std::wstring::npos) return {};
  return text.substr(begin, text.find_last_not_of(set) - begin + 1);
}

std::wstring TrimWhiteSpace(const std::wstring& text) { return Trim(text, L" \r\n\t"); }

std::wstring SubStrNoSpaces(const std::wstring& text, size_t start, size_t maxLength, win::Encoding_t) {
  std::wstring out;
  for (size_t i = start; i < text.size() && out.size() < maxLength; ++i)
    if (!IsWhitespace(text[i])) out += text[i];
  return out;
}

std::vector<std::wstring> StrTokenize(const std::wstring& text, const std::wstring& delimiters) {
  std::vector<std::wstring> tokens;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t begin = delimiters.empty() ? pos : text.find_first_not_of(delimiters, pos);
    if (begin == std::wstring::npos) break;
    const size_t end = delimiters.empty() ? std::wstring::npos : text.find_first_of(delimiters, begin);
    tokens.push_back(text.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin));
    if (end == std::wstring::npos) break;
    pos = end;
  }
  return tokens;
}

std::vector<std::wstring> StrMultiDelimiterTokenize(const std::wstring& text, const std::wstring& delimiters) {
  return StrTokenize(text, delimiters);
}

size_t SizeInBytes(const std::wstring& text, win::Encoding_t encoding) { return string(text, encoding).size(); }

std::wstring TrimToByteLength(const std::wstring& text, win::Encoding_t encoding, size_t maxBytes) {
  std::wstring out = text.substr(0, maxBytes);
  while (!out.empty() && SizeInBytes(out, encoding) > maxBytes) out.pop_back();
  return out;
}

uint32_t LevenshteinDistance(const std::wstring& a, const std::wstring& b) {
  std::vector<uint32_t> previous(b.size() + 1), current(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = uint32_t(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = uint32_t(i);
    for (size_t j = 1; j <= b.size(); ++j)
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0u : 1u)});
    std::swap(previous, current);
  }
  return previous[b.size()];
}

std::wstring StrReplaceOccurrences(const std::wstring& text, const std::wstring& search,
                                   const std::wstring& replacement) {
  if (search.empty()) return text;
  std::wstring out = text;
  size_t pos = 0;
  while ((pos = out.find(search, pos)) != std::wstring::npos) {
    out.replace(pos, search.size(), replacement);
    pos += replacement.size();
  }
  return out;
}

void StringReplace(std::wstring& text, const std::vector<std::wstring>& arguments, const char* file, unsigned line) {
  static const std::wstring kDigits = L"123456789";
  std::set<size_t> used;
  size_t pos = text.find(L"$@");
  while (pos != std::wstring::npos) {
    const size_t index = pos >= 2 && text[pos - 2] == L'%' ? kDigits.find(text[pos - 1]) : std::wstring::npos;
    Assert(index != std::wstring::npos && index < arguments.size(), file, line);
    text.replace(pos - 2, 4, arguments[index]);
    used.insert(index);
    pos = text.find(L"$@", pos - 2 + arguments[index].size());
  }
  Assert(used.size() == arguments.size(), file, line);
}

void StringReplace(std::wstring& text, const std::wstring& argument, const char* file, unsigned line) {
  StringReplace(text, std::vector<std::wstring>{argument}, file, line);
}

std::wstring StringReplaceCopy(const std::wstring& text, const std::vector<std::wstring>& arguments, const char* file,
                               unsigned line) {
  std::wstring out = text;
  StringReplace(out, arguments, file, line);
  return out;
}

std::wstring StringReplaceCopy(const std::wstring& text, const std::wstring& argument, const char* file,
                               unsigned line) {
  return StringReplaceCopy(text, std::vector<std::wstring>{argument}, file, line);
}

bool WNoCaseLessThan_t::operator()(const std::wstring& a, const std::wstring& b) const {
  return collate(a, b) == UCOL_LESS;
}
bool WNoCaseEqualTo_t::operator()(const std::wstring& a, const std::wstring& b) const {
  return collate(a, b) == UCOL_EQUAL;
}
bool WNoCasePartialLessThan_t::operator()(const std::wstring& a, const std::wstring& b) const {
  return partialCompare(a, b) < 0;
}
bool WNoCasePartialEqualTo_t::operator()(const std::wstring& a, const std::wstring& b) const {
  return partialCompare(a, b) == 0;
}
bool NoCaseLessThan_t::operator()(const std::string& a, const std::string& b) const {
  return WNoCaseLessThan_t()(wstring(a, mEncoding), wstring(b, mEncoding));
}
bool NoCaseEqualTo_t::operator()(const std::string& a, const std::string& b) const {
  return WNoCaseEqualTo_t()(wstring(a, mEncoding), wstring(b, mEncoding));
}
bool NoCasePartialEqualTo_t::operator()(const std::string& a, const std::string& b) const {
  return WNoCasePartialEqualTo_t()(wstring(a, mEncoding), wstring(b, mEncoding));
}

}  // namespace glo
