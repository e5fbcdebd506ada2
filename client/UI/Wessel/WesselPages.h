#pragma once
// The sound pages of dog-training devices, registered with the page factory under their door
// (WesselDoors.h). registerAllPages() calls it.
void registerWesselPages();
