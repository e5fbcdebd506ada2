#pragma once
// TXString: the string class of the legacy registry code, a value wrapper around one immutable
// platform string (UTF-16 units). Lengths, positions and counts are in 16-bit units; -1 means
// not found. Narrow text given in is read as ISO Latin-1; narrow text given out is in the system
// encoding; 32-bit text keeps the low 16 bits of each value.

#include "GLO/GLO_String.h"

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

class TXString {
 public:
  TXString() = default;
  TXString(char c);
  TXString(char16_t c);
  TXString(wchar_t c);
  TXString(const char* text);
  TXString(const std::string& text);
  TXString(const char16_t* text);
  TXString(const wchar_t* text);
  TXString(const int* text);
  TXString(const std::wstring& text);
  TXString(const glo::PlatformString& text, bool release);
  TXString(const TXString& other) : mText(other.mText) {}
  TXString& operator=(const TXString& other) {
    mText = other.mText;
    return *this;
  }

  bool SetFrom(const char* text);
  bool SetFrom(const char16_t* text);
  bool SetFrom(const char16_t* units, int32_t count);
  bool SetFrom(const wchar_t* text);
  bool SetFrom(const int* text);
  bool SetFrom(const int* values, int32_t count);
  bool SetFrom(const glo::PlatformString& text, bool release);
  bool SetFrom(const TXString& other);
  bool SetFrom(int64_t value);
  bool SetFrom(double value);
  void Empty() { mText.clear(); }

  int32_t GetLength() const { return int32_t(mText.size()); }
  bool IsEmpty() const { return mText.empty(); }
  TXString Mid(int32_t start, int32_t count) const;
  TXString Mid(int32_t start) const;
  TXString Left(int32_t count) const;
  TXString Right(int32_t count) const;
  char operator[](int32_t index) const;

  int32_t Find(const TXString& text, int32_t start = 0) const;
  int32_t ReverseFind(const TXString& text, int32_t start = -1) const;
  int32_t FindNoCase(const TXString& text, int32_t start = 0) const;
  int32_t ReverseFindNoCase(const TXString& text, int32_t start = -1) const;
  int32_t FindOneOf(const TXString& set, int32_t start = 0) const;
  int32_t ReverseFindOneOf(const TXString& set, int32_t start = -1) const;
  int32_t FindOneNotOf(const TXString& set, int32_t start = 0) const;
  int32_t ReverseFindOneNotOf(const TXString& set, int32_t start = -1) const;

  int Compare(const TXString& other) const;
  int CompareNoCase(const TXString& other) const;
  bool operator==(const TXString& o) const { return Compare(o) == 0; }
  bool operator!=(const TXString& o) const { return Compare(o) != 0; }
  bool operator<(const TXString& o) const { return Compare(o) < 0; }
  bool operator>(const TXString& o) const { return Compare(o) > 0; }
  bool operator<=(const TXString& o) const { return Compare(o) <= 0; }
  bool operator>=(const TXString& o) const { return Compare(o) >= 0; }

  void MakeUpper();
  void MakeLower();
  void MakeReverse();
  int32_t Replace(const TXString& oldText, const TXString& newText);
  int32_t Remove(const TXString& text) { return Replace(text, TXString()); }
  TXString& TrimLeft(const TXString& set = TXString(" \t\r\n"));
  TXString& TrimRight(const TXString& set = TXString(" \t\r\n"));
  TXString& Trim(const TXString& set = TXString(" \t\r\n"));
  TXString& operator+=(const TXString& other) {
    mText += other.mText;
    return *this;
  }
  TXString operator+(const TXString& other) const {
    TXString out(*this);
    return out += other;
  }

  // printf-style into 1,024 bytes, read as ISO Latin-1.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* format, va_list arguments);
  // The format is the strings-table text of the id.
  void Format(uint32_t resourceId, const void* bundle, ...);
  void FormatMessage(uint32_t resourceId, const void* bundle, ...);
  // The text of the key "<id>" in the default strings table (the key itself when missing).
  bool LoadString(uint32_t resourceId, const void* bundle = nullptr);

  bool GetAs(int64_t& value) const;
  bool GetAs(double& value) const;

  const char* GetAsChars() const;
  operator const char*() const { return GetAsChars(); }
  char* GetBufferSetLength(int32_t length);
  char* GetBuffer(int32_t length);
  void ReleaseBuffer(int32_t length = -1);
  const char16_t* GetAsShorts() const;
  operator const char16_t*() const { return GetAsShorts(); }
  const wchar_t* GetAsInts() const;
  operator const wchar_t*() const { return GetAsInts(); }
  const glo::PlatformString& GetAsNative() const { return mText; }
  operator const glo::PlatformString&() const { return mText; }
  // Copies the text as narrow bytes (unit size 1), UTF-16 (2) or 32-bit values (8); no terminator.
  void FillBuffer(void* destination, size_t destinationSize, int unitSize) const;

  void Debug() const;
  static void Debug(const glo::PlatformString& text);

 private:
  explicit TXString(glo::PlatformString text) : mText(std::move(text)) {}
  static glo::PlatformString fromLatin1(const char* text, size_t length);
  glo::PlatformString mText;
  mutable std::vector<uint8_t> mBuffer;
};
