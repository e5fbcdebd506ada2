#pragma once
// The charts page of a marine device, registered with the page factory under its door
// (MarineDoors.h). registerAllPages() calls it.
void registerMarinePages();
