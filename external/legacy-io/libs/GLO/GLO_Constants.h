#pragma once
// Constants shared by the legacy libraries.

#include "WIN/WIN_Timer.h"

#include <cstdint>
#include <string>

namespace geo {
inline constexpr int32_t gcMinLat = -1073741824;
inline constexpr int32_t gcMaxLat = 1073741824;
inline constexpr int32_t gcMinLon = INT32_MIN;
inline constexpr int32_t gcMaxLon = INT32_MAX;
}  // namespace geo

namespace win {
// gcDurationInfinite is in WIN_Timer.h.
}

namespace iol {
inline constexpr win::Duration_t gcDefaultTimeout = 3000;
}

namespace ftx {
inline const std::wstring gcRunning = L"Running";
inline const std::wstring gcBiking = L"Biking";
inline const std::wstring gcOther = L"Other";
}  // namespace ftx

namespace fdb {
inline const std::wstring gNWQName = L"Norrow";
}

namespace xml {
// The XML parser's string form: UTF-16 units (XML/XML_Exception.h has the conversions).
using XercesString_t = std::u16string;
XercesString_t WideToXerces(const wchar_t* text);
XercesString_t WideToXerces(const std::wstring& text);
// The scheme and host of the maker's schema addresses: every schema namespace of the TCX
// bindings is this host followed by the schema's path (TCX/<PREFIX>/<PREFIX>_Namespace.h).
inline constexpr const wchar_t* gcSchemaAddress = L"http://www.dodoze.com";
}  // namespace xml
