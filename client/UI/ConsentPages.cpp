#include "client/UI/ConsentPages.h"

#include "client/UI/AddDevice/KNAccountViewController.h"
#include "client/UI/Manage/Privacy/PrivacyViewController.h"

void registerConsentPages() {
  PrivacyViewController::registerPage();
  KNAccountViewController::registerPage();
}
