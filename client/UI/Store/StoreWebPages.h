#pragma once
// The watch apps' web settings window, in the web engine, registered with the page factory under
// its door (StoreDoors.h). registerAllWebPages() calls it.
void registerStoreWebPages();
