#include "client/UI/NavBar/NavBarPages.h"

HomeLockedPage::~HomeLockedPage() = default;
BackButtonPage::~BackButtonPage() = default;
