#pragma once
// The encoding numbers that travel beside narrow strings (the platform's string-encoding ids).

#include <cstdint>

namespace win {

using Encoding_t = uint32_t;

inline constexpr Encoding_t gcMacRomanEncoding = 0x0000;
inline constexpr Encoding_t gcLatin1Encoding = 0x0201;
inline constexpr Encoding_t gcWindows1252Encoding = 0x0500;
inline constexpr Encoding_t gcAsciiEncoding = 0x0600;
inline constexpr Encoding_t gcUtf8Encoding = 0x08000100;

inline Encoding_t Utf8Encoding() { return gcUtf8Encoding; }
inline Encoding_t DeviceSystemEncoding() { return gcUtf8Encoding; }
inline Encoding_t AsciiEncoding() { return gcAsciiEncoding; }
// The encoding of the user's locale (LC_ALL, LC_CTYPE, LANG), worked out once: UTF-8, Latin-1,
// code page 1252 or ASCII.
Encoding_t SystemEncoding();

}  // namespace win

namespace win {

// The encodings of the Windows code pages the application languages use.
inline constexpr Encoding_t gcWindowsLatin2Encoding = 0x0501;          // 1250
inline constexpr Encoding_t gcWindowsCyrillicEncoding = 0x0502;        // 1251
inline constexpr Encoding_t gcWindowsGreekEncoding = 0x0503;           // 1253
inline constexpr Encoding_t gcWindowsLatin5Encoding = 0x0504;          // 1254
inline constexpr Encoding_t gcWindowsHebrewEncoding = 0x0505;          // 1255
inline constexpr Encoding_t gcWindowsArabicEncoding = 0x0506;          // 1256
inline constexpr Encoding_t gcDosThaiEncoding = 0x041D;                // 874
inline constexpr Encoding_t gcDosJapaneseEncoding = 0x0420;            // 932
inline constexpr Encoding_t gcDosChineseSimplifiedEncoding = 0x0421;   // 936
inline constexpr Encoding_t gcDosKoreanEncoding = 0x0422;              // 949
inline constexpr Encoding_t gcDosChineseTraditionalEncoding = 0x0423;  // 950

// The encoding of a Windows code page (1252 for one not known).
Encoding_t EncodingOfCodePage(uint16_t codePage);
// The ICU converter name of an encoding; null for one not known.
const char* ConverterName(Encoding_t encoding);

}  // namespace win
