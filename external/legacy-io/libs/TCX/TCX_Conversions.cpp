#include "TCX/TCX_Conversions.h"

namespace tcx {

namespace {
constexpr size_t kRestrictedTokenLength = 15;
}

tc2::RestrictedToken_t GetRestrictedToken(const std::wstring& name) {
  return tc2::RestrictedToken_t(tc2::Token_t(name.substr(0, kRestrictedTokenLength)));
}

tc2::Position_t GetTc2Position(const geo::Position_t& position) {
  using Decimal = xml::SchemaBuiltIn_t<xml::decimalConverter_t>;
  return tc2::Position_t(tc2::DegreesLatitude_t(Decimal(double(position.Lat()) / geo::gcSemicirclesPerDegree)),
                         tc2::DegreesLongitude_t(Decimal(double(position.Lon()) / geo::gcSemicirclesPerDegree)));
}

}  // namespace tcx
