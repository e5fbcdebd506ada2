#pragma once
// The sign-in sheets, in the web engine, registered with the page factory under their doors
// (SSODoors.h). registerAllWebPages() calls it.
void registerSignInPages();
