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
