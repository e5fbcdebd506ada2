#include "client/UI/WebPages.h"

#include "client/UI/AllPages.h"
#include "client/UI/Util/WebPageSupport.h"

void registerWebPages() {
  prepareWebEngineForUser();
  registerAllWebPages();
}
