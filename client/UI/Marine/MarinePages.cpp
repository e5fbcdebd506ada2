#include "client/UI/Marine/MarinePages.h"

#include "client/UI/Marine/ChartsViewController.h"

void registerMarinePages() { ChartsViewController::registerPage(); }
