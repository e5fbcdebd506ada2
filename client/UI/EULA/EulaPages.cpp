#include "client/UI/EULA/EulaPages.h"

#include "client/UI/EULA/EulaViewController.h"

void registerEulaPages() { EulaViewController::registerPage(); }
