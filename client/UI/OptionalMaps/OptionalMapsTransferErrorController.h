#pragma once
// The modal window that lists the My Maps changes the service could not apply, per storage
// volume (updates, installs, removals), and offers to try them again: Retry checks that the
// device is attached, then pushes a new progress page for every failed change and ends with 1;
// Close (or closing the window) ends with 0. Sections and lists left empty are taken out.

#include "client/UI/Util/ActiveItem.h"
#include "client/Util/DialogRunner.h"
#include "core/updates/universalmap/UniversalMapRecords.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <array>

class BannerBar;
class NavigationController;
class QPushButton;
class ServiceClient;

class OptionalMapsTransferErrorController : public QDialog {
  Q_OBJECT

 public:
  OptionalMapsTransferErrorController(QList<UniversalMapUpdate> failedMaps, ClientDevicePtr device,
                                      BannerBar& notifCenter, NavigationController& navController,
                                      ServiceClient& ipcClient, QWidget* parent = nullptr);

  // The six lists' text fields, internal storage first (update, install, remove), then the
  // removable storage's; null where the list was empty and taken out.
  QLabel* listField(int index) const { return mLists[index].data(); }
  QWidget* section(int storage) const { return mSections[storage].data(); }
  QPushButton* retryButton() const { return mRetryButton; }
  QPushButton* closeButton() const { return mCloseButton; }

  void retryButtonPressed();
  void closeButtonPressed();

  // The lines of one list: a bullet, four blanks, "Map" and the change's name, one per line.
  static QString formatSummaryString(const QList<UniversalMapUpdate>& maps);

 private:
  void setSummaryStrings();
  // The retry, once the device is connected.
  void retry();

  QList<UniversalMapUpdate> mFailedMaps;
  ClientDevicePtr mDevice;
  BannerBar& mNotifCenter;
  NavigationController& mNavController;
  ServiceClient& mIpcClient;
  Question mConnectDeviceWindow;

  std::array<QPointer<QWidget>, 2> mSections;
  std::array<QPointer<QLabel>, 6> mTitles;
  std::array<QPointer<QLabel>, 6> mLists;
  QPushButton* mRetryButton = nullptr;
  QPushButton* mCloseButton = nullptr;
};
