#include "client/UI/Wessel/WesselPages.h"

#include "client/UI/Wessel/SoundViewController.h"

void registerWesselPages() { SoundViewController::registerPage(); }
