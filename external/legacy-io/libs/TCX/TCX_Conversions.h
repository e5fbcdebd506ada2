#pragma once
// Two conversions the program uses whenever it builds TCX elements from its own values: a name
// cut to the length of the TCX restricted token, and a position in degrees.

#include "GEO/GEO_Geometry.h"
#include "TCX/TC2/TC2_Position_t.h"
#include "TCX/TC2/TC2_RestrictedToken_t.h"

#include <string>

namespace tcx {

// At most the first 15 characters of the name; glo::OutOfRange_t for an empty name.
tc2::RestrictedToken_t GetRestrictedToken(const std::wstring& name);
// Each semicircle value divided by 2^31/180, with no rounding or wrap.
tc2::Position_t GetTc2Position(const geo::Position_t& position);

}  // namespace tcx
