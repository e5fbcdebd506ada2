#include "GLO/GLO_Constants.h"

namespace xml {

namespace {
XercesString_t schema(const wchar_t* path) { return WideToXerces(std::wstring(gcSchemaAddress) + path); }
}  // namespace

}  // namespace xml

const xml::XercesString_t tc1::gXmlNamespace = xml::schema(L"/xmlschemas/DovezideZeroreDozodazu/v1");
const xml::XercesString_t tc2::gXmlNamespace = xml::schema(L"/xmlschemas/DovezideZeroreDozodazu/v2");
const xml::XercesString_t upx1::gXmlNamespace = xml::schema(L"/xmlschemas/ProfileExtension/v1");
const xml::XercesString_t upx2::gXmlNamespace = xml::schema(L"/xmlschemas/ProfileExtension/v2");
const xml::XercesString_t ua1::gXmlNamespace = xml::schema(L"/xmlschemas/UserAccounts/v1");
const xml::XercesString_t wx1::gXmlNamespace = xml::schema(L"/xmlschemas/WorkoutExtension/v1");
const xml::XercesString_t hd1::gXmlNamespace = xml::schema(L"/xmlschemas/HistoryDatabase/v1");
