#pragma once
// The schema locations that documents built by the program name in their xsi:schemaLocation:
// the maker's schema host followed by the path of the schema file.

#include "GLO/GLO_Constants.h"

#include <string>

namespace tcx {

// TCX version 2.
inline const std::wstring gcSchemaLocation =
    std::wstring(xml::gcSchemaAddress) + L"/xmlschemas/DovezideZeroreDozodazuv2.xsd";
// TCX version 1.
inline const std::wstring gcTc1SchemaLocation =
    std::wstring(xml::gcSchemaAddress) + L"/xmlschemas/DovezideZeroreDozodazuv1.xsd";
// The calorie-burn data of a user profile.
inline const std::wstring gcNlfcb1SchemaLocation =
    std::wstring(xml::gcSchemaAddress) + L"/xmlschemas/CalorieBurnDataV1.xsd";

}  // namespace tcx
