#include "XML/XML_Binding.h"

namespace xml {

void NestingTooDeep() {
  throw Exception_t(__FILE__, __LINE__,
                    L"The document nests deeper than " + std::to_wstring(gcMaxNesting) + L" levels");
}

}  // namespace xml
