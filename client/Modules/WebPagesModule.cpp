// The web pages' module: the pages and windows on the web engine, registered with the page
// factory when the first of them is asked for (client/ClientModules.h).

#include "client/UI/WebPages.h"

extern "C" __attribute__((visibility("default"))) void dodoze_ostrel_register_web_pages() { registerWebPages(); }
