#include "client/UI/Shared/NavBarPages.h"

HomeLockedPage::~HomeLockedPage() = default;
BackButtonPage::~BackButtonPage() = default;
