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

// The extension elements the program builds carry the location of their own schema.
inline const std::wstring gcAx2SchemaLocation =
    std::wstring(xml::gcSchemaAddress) + L"/xmlschemas/ActivityExtensionv2.xsd";
inline const std::wstring gcNlfc1SchemaLocation =
    std::wstring(xml::gcSchemaAddress) + L"/xmlschemas/fatcalorieextensionv1.xsd";
inline const std::wstring gcCx1SchemaLocation =
    std::wstring(xml::gcSchemaAddress) + L"/xmlschemas/CourseExtensionv1.xsd";
inline const std::wstring gcWx1SchemaLocation =
    std::wstring(xml::gcSchemaAddress) + L"/xmlschemas/WorkoutExtensionv1.xsd";
inline const std::wstring gcAg1SchemaLocation =
    std::wstring(xml::gcSchemaAddress) + L"/xmlschemas/ActivityGoalExtensionv1.xsd";
inline const std::wstring gcUp2SchemaLocation =
    std::wstring(xml::gcSchemaAddress) + L"/xmlschemas/UserProfileExtensionv2.xsd";
inline const std::wstring gcUpx1SchemaLocation =
    std::wstring(xml::gcSchemaAddress) + L"/xmlschemas/UserProfilePowerExtensionv1.xsd";
inline const std::wstring gcUpx2SchemaLocation =
    std::wstring(xml::gcSchemaAddress) + L"/xmlschemas/UserProfilePowerExtensionv2.xsd";

}  // namespace tcx
