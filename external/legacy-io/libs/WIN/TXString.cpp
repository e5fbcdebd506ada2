#include "WIN/TXString.h"

#include "WIN/WIN_Resource.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

namespace {

glo::PlatformString lowBits(const wchar_t* text, size_t count) {
  glo::PlatformString out;
  for (size_t i = 0; i < count; ++i) out.push_back(char16_t(uint32_t(text[i]) & 0xFFFF));
  return out;
}

glo::PlatformString lowBits(const int* values, size_t count) {
  glo::PlatformString out;
  for (size_t i = 0; i < count; ++i) out.push_back(char16_t(uint32_t(values[i]) & 0xFFFF));
  return out;
}

template <typename T>
size_t terminatedLength(const T* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

glo::PlatformString folded(const glo::PlatformString& text) {
  glo::PlatformString out = text;
  for (auto& unit : out) unit = char16_t(u_foldCase(unit, U_FOLD_CASE_DEFAULT));
  return out;
}

glo::PlatformString caseMapped(const glo::PlatformString& text, bool upper) {
  UErrorCode err = U_ZERO_ERROR;
  std::u16string out(text.size() * 3 + 4, u'\0');
  const auto* src = reinterpret_cast<const UChar*>(text.data());
  auto* dst = reinterpret_cast<UChar*>(out.data());
  const int32_t n = upper ? u_strToUpper(dst, int32_t(out.size()), src, int32_t(text.size()), uloc_getDefault(), &err)
                          : u_strToLower(dst, int32_t(out.size()), src, int32_t(text.size()), uloc_getDefault(), &err);
  if (U_FAILURE(err)) return text;
  out.resize(size_t(n));
  return out;
}

int32_t reverseStart(int32_t start, size_t length) {
  return start < 0 || size_t(start) >= length ? int32_t(length) : start;
}

int32_t position(size_t found) { return found == glo::PlatformString::npos ? -1 : int32_t(found); }

}  // namespace

glo::PlatformString TXString::fromLatin1(const char* text, size_t length) {
  glo::PlatformString out;
  for (size_t i = 0; i < length; ++i) out.push_back(char16_t(static_cast<unsigned char>(text[i])));
  return out;
}

TXString::TXString(char c) : mText(c ? fromLatin1(&c, 1) : glo::PlatformString()) {}
TXString::TXString(char16_t c) : mText(c ? glo::PlatformString(1, c) : glo::PlatformString()) {}
TXString::TXString(wchar_t c) : mText(c ? lowBits(&c, 1) : glo::PlatformString()) {}
TXString::TXString(const char* text) { SetFrom(text); }
TXString::TXString(const std::string& text) { SetFrom(text.c_str()); }
TXString::TXString(const char16_t* text) { SetFrom(text); }
TXString::TXString(const wchar_t* text) { SetFrom(text); }
TXString::TXString(const int* text) { SetFrom(text); }
TXString::TXString(const std::wstring& text) { SetFrom(text.c_str()); }
TXString::TXString(const glo::PlatformString& text, bool release) { SetFrom(text, release); }

bool TXString::SetFrom(const char* text) {
  mText = text ? fromLatin1(text, std::strlen(text)) : glo::PlatformString();
  return true;
}
bool TXString::SetFrom(const char16_t* text) {
  mText = text ? glo::PlatformString(text, terminatedLength(text)) : glo::PlatformString();
  return true;
}
bool TXString::SetFrom(const char16_t* units, int32_t count) {
  mText = units && count >= 1 ? glo::PlatformString(units, size_t(count)) : glo::PlatformString();
  return true;
}
bool TXString::SetFrom(const wchar_t* text) {
  mText = text ? lowBits(text, terminatedLength(text)) : glo::PlatformString();
  return true;
}
bool TXString::SetFrom(const int* text) {
  mText = text ? lowBits(text, terminatedLength(text)) : glo::PlatformString();
  return true;
}
bool TXString::SetFrom(const int* values, int32_t count) {
  mText = values && count >= 1 ? lowBits(values, size_t(count)) : glo::PlatformString();
  return true;
}
bool TXString::SetFrom(const glo::PlatformString& text, bool) {
  mText = text;
  return true;
}
bool TXString::SetFrom(const TXString& other) {
  mText = other.mText;
  return true;
}
bool TXString::SetFrom(int64_t value) {
  Format("%ld", long(value));
  return true;
}
bool TXString::SetFrom(double value) {
  Format("%lf", value);
  return true;
}

TXString TXString::Mid(int32_t start, int32_t count) const {
  return TXString(mText.substr(size_t(start), size_t(count)));
}
TXString TXString::Mid(int32_t start) const { return TXString(mText.substr(size_t(start))); }
TXString TXString::Left(int32_t count) const { return TXString(mText.substr(0, size_t(count))); }
TXString TXString::Right(int32_t count) const { return TXString(mText.substr(mText.size() - size_t(count))); }
char TXString::operator[](int32_t index) const { return GetAsChars()[index]; }

int32_t TXString::Find(const TXString& text, int32_t start) const {
  const size_t from = size_t(std::clamp<int32_t>(start, 0, GetLength()));
  return position(mText.find(text.mText, from));
}

int32_t TXString::ReverseFind(const TXString& text, int32_t start) const {
  return position(mText.rfind(text.mText, size_t(reverseStart(start, mText.size()))));
}

int32_t TXString::FindNoCase(const TXString& text, int32_t start) const {
  const size_t from = size_t(std::clamp<int32_t>(start, 0, GetLength()));
  return position(folded(mText).find(folded(text.mText), from));
}

int32_t TXString::ReverseFindNoCase(const TXString& text, int32_t start) const {
  return position(folded(mText).rfind(folded(text.mText), size_t(reverseStart(start, mText.size()))));
}

int32_t TXString::FindOneOf(const TXString& set, int32_t start) const {
  const size_t from = size_t(std::clamp<int32_t>(start, 0, GetLength()));
  return position(mText.find_first_of(set.mText, from));
}

int32_t TXString::ReverseFindOneOf(const TXString& set, int32_t start) const {
  return position(mText.find_last_of(set.mText, size_t(reverseStart(start, mText.size()))));
}

int32_t TXString::FindOneNotOf(const TXString& set, int32_t start) const {
  return position(mText.find_first_not_of(set.mText, size_t(std::max(start, 0))));
}

int32_t TXString::ReverseFindOneNotOf(const TXString& set, int32_t start) const {
  if (mText.empty()) return -1;
  const size_t from = start >= 0 && size_t(start) < mText.size() ? size_t(start) : mText.size() - 1;
  return position(mText.find_last_not_of(set.mText, from));
}

int TXString::Compare(const TXString& other) const {
  const int c = mText.compare(other.mText);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int TXString::CompareNoCase(const TXString& other) const {
  UErrorCode err = U_ZERO_ERROR;
  const int c = u_strCaseCompare(reinterpret_cast<const UChar*>(mText.data()), GetLength(),
                                 reinterpret_cast<const UChar*>(other.mText.data()), other.GetLength(),
                                 U_FOLD_CASE_DEFAULT, &err);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void TXString::MakeUpper() { mText = caseMapped(mText, true); }
void TXString::MakeLower() { mText = caseMapped(mText, false); }
void TXString::MakeReverse() { std::reverse(mText.begin(), mText.end()); }

int32_t TXString::Replace(const TXString& oldText, const TXString& newText) {
  if (oldText.mText.empty()) return 0;
  int32_t count = 0;
  for (size_t at = mText.find(oldText.mText); at != glo::PlatformString::npos;
       at = mText.find(oldText.mText, at + newText.mText.size())) {
    mText.replace(at, oldText.mText.size(), newText.mText);
    ++count;
  }
  return count;
}

TXString& TXString::TrimLeft(const TXString& set) {
  const size_t first = mText.find_first_not_of(set.mText);
  mText = first == glo::PlatformString::npos ? glo::PlatformString() : mText.substr(first);
  return *this;
}

TXString& TXString::TrimRight(const TXString& set) {
  const size_t last = mText.find_last_not_of(set.mText);
  mText = last == glo::PlatformString::npos ? glo::PlatformString() : mText.substr(0, last + 1);
  return *this;
}

TXString& TXString::Trim(const TXString& set) { return TrimLeft(set).TrimRight(set); }

void TXString::Format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  FormatV(format, arguments);
  va_end(arguments);
}

void TXString::FormatV(const char* format, va_list arguments) {
  char buffer[1024];
  const int n = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
  mText = n < 0 ? glo::PlatformString() : fromLatin1(buffer, std::min<size_t>(size_t(n), sizeof(buffer) - 1));
}

void TXString::Format(uint32_t resourceId, const void* bundle, ...) {
  TXString format;
  format.LoadString(resourceId, bundle);
  const std::string narrow = format.GetAsChars();
  va_list arguments;
  va_start(arguments, bundle);
  FormatV(narrow.c_str(), arguments);
  va_end(arguments);
}

void TXString::FormatMessage(uint32_t resourceId, const void* bundle, ...) {
  TXString format;
  format.LoadString(resourceId, bundle);
  const std::string narrow = format.GetAsChars();
  va_list arguments;
  va_start(arguments, bundle);
  FormatV(narrow.c_str(), arguments);
  va_end(arguments);
}

bool TXString::LoadString(uint32_t resourceId, const void*) {
  const std::wstring text = win::LocalizedString(L"", std::to_wstring(int32_t(resourceId)));
  SetFrom(text.c_str());
  return true;
}

bool TXString::GetAs(int64_t& value) const {
  if (mText.empty()) return false;
  const std::string narrow = glo::NStringWithString(mText, win::gcUtf8Encoding);
  const char* p = narrow.c_str();
  while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
  char* end = nullptr;
  long long parsed = std::strtoll(p, &end, 10);
  if (end == p) parsed = 0;
  value = std::clamp<long long>(parsed, INT32_MIN, INT32_MAX);
  return true;
}

bool TXString::GetAs(double& value) const {
  if (mText.empty()) return false;
  value = std::strtod(glo::NStringWithString(mText, win::gcUtf8Encoding).c_str(), nullptr);
  return true;
}

namespace {
// The text in the system encoding, nothing when it cannot hold every character.
std::optional<std::string> systemNarrow(const glo::PlatformString& text) {
  const std::wstring wide = glo::WStringWithString(text);
  if (wide.empty() && !text.empty()) return std::nullopt;
  const std::string strict = glo::NStringWithString(text, win::SystemEncoding());
  if (glo::StringWithNString(strict, win::SystemEncoding()) != text) return std::nullopt;
  return strict;
}
}  // namespace

const char* TXString::GetAsChars() const {
  const std::string narrow = systemNarrow(mText).value_or(std::string());
  mBuffer.assign(narrow.begin(), narrow.end());
  mBuffer.push_back(0);
  return reinterpret_cast<const char*>(mBuffer.data());
}

char* TXString::GetBufferSetLength(int32_t length) {
  mBuffer.assign(size_t(std::max(length, 0)) * 4 + 2, 0);
  if (const auto narrow = systemNarrow(mText); narrow && narrow->size() < mBuffer.size())
    std::copy(narrow->begin(), narrow->end(), mBuffer.begin());
  return reinterpret_cast<char*>(mBuffer.data());
}

char* TXString::GetBuffer(int32_t length) { return GetBufferSetLength(std::max(length, GetLength())); }

void TXString::ReleaseBuffer(int32_t length) {
  if (mBuffer.empty()) return;
  if (length >= 0 && size_t(length) < mBuffer.size()) mBuffer[size_t(length)] = 0;
  const char* text = reinterpret_cast<const char*>(mBuffer.data());
  mText = fromLatin1(text, strnlen(text, mBuffer.size()));
}

const char16_t* TXString::GetAsShorts() const {
  mBuffer.assign(reinterpret_cast<const uint8_t*>(mText.data()),
                 reinterpret_cast<const uint8_t*>(mText.data() + mText.size()));
  mBuffer.push_back(0);
  mBuffer.push_back(0);
  return reinterpret_cast<const char16_t*>(mBuffer.data());
}

const wchar_t* TXString::GetAsInts() const {
  std::vector<wchar_t> wide(mText.begin(), mText.end());
  wide.push_back(0);
  mBuffer.assign(reinterpret_cast<const uint8_t*>(wide.data()),
                 reinterpret_cast<const uint8_t*>(wide.data() + wide.size()));
  return reinterpret_cast<const wchar_t*>(mBuffer.data());
}

void TXString::FillBuffer(void* destination, size_t destinationSize, int unitSize) const {
  std::vector<uint8_t> bytes;
  size_t unit = 1;
  if (unitSize == 1) {
    const std::string narrow = GetAsChars();
    bytes.assign(narrow.begin(), narrow.end());
  } else if (unitSize == 2) {
    unit = 2;
    bytes.assign(reinterpret_cast<const uint8_t*>(mText.data()),
                 reinterpret_cast<const uint8_t*>(mText.data() + mText.size()));
  } else if (unitSize == 8) {
    unit = 4;
    const std::vector<uint32_t> wide(mText.begin(), mText.end());
    bytes.assign(reinterpret_cast<const uint8_t*>(wide.data()),
                 reinterpret_cast<const uint8_t*>(wide.data() + wide.size()));
  } else {
    return;
  }
  const size_t n = std::min(bytes.size(), destinationSize / unit * unit);
  std::copy_n(bytes.begin(), n, static_cast<uint8_t*>(destination));
}

void TXString::Debug() const { Debug(mText); }

void TXString::Debug(const glo::PlatformString& text) {
  for (const win::Encoding_t encoding : {win::gcUtf8Encoding, win::gcAsciiEncoding, win::gcMacRomanEncoding}) {
    const std::string narrow = glo::NStringWithString(text, encoding);
    if (glo::StringWithNString(narrow, encoding) == text && narrow.size() < 2048) {
      std::printf("TXString Debug CFStringRef = %s \n", narrow.c_str());
      return;
    }
  }
}
