#pragma once
// The installable items' pages, registered with the page factory under their doors
// (StoreDoors.h): the watch apps' page and the garage. registerAllPages() calls it; the web
// settings window registers with the web pages (registerStoreWebPages).
void registerStorePages();
