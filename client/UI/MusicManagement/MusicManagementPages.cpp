#include "client/UI/MusicManagement/MusicManagementPages.h"

#include "client/UI/MusicManagement/Apps/MusicAppsViewController.h"
#include "client/UI/MusicManagement/MusicManagementViewController.h"

void registerMusicManagementPages() {
  MusicManagementViewController::registerPage();
  MusicAppsViewController::registerPage();
}
