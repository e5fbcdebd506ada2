#pragma once
// The confirmation step of My Maps: the chosen changes per storage volume (updates, installs,
// removals), an estimate of the time they take, the licence agreements of the maps concerned
// (declining them goes back), and Continue, which hands every change to the universal-map
// progress page.

#include "client/UI/Shared/NavBarPages.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/updates/universalmap/UniversalMapRecords.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <array>

class BannerBar;
class NavigationController;
class QPushButton;
class ServiceClient;

class ApplyChangesViewController : public BackButtonPage {
  Q_OBJECT

 public:
  // `device` null: the active item's device (its transfer rate makes the estimate).
  ApplyChangesViewController(NavigationController& navController, BannerBar& notifController,
                             QList<UniversalMapUpdate> maps, ServiceClient& ipcClient, quint32 unitId,
                             ClientDevicePtr device = nullptr, QWidget* parent = nullptr);

  void viewDidAppear(bool animated) override;

  const QList<UniversalMapUpdate>& maps() const { return mMaps; }
  QLabel* estimatedTime() const { return mEstimatedTime; }
  // The six lists (internal update, install, remove; card update, install, remove) and the two
  // headings; null where taken out.
  QLabel* listField(int index) const { return mLists[index].data(); }
  QLabel* heading(int storage) const { return mHeadings[storage].data(); }
  QPushButton* continueButton() const { return mContinueButton; }
  QPushButton* cancelButton() const { return mCancelButton; }

  // Every change's install time added up (removals take none); nothing when a rate is unusable.
  static std::optional<double> estimatedSeconds(const QList<UniversalMapUpdate>& maps, double downloadRate,
                                                double installRate);
  // One "<prefix>: <name>" line per change.
  static QString formatSummaryString(const QString& prefix, const QList<UniversalMapUpdate>& maps);

  void cancelClicked();
  void continueClicked();

 private:
  void setEstimatedInstallTime();
  void setSummaryStrings();
  void promptEulas();

  NavigationController& mNavController;
  BannerBar& mNotifController;
  QList<UniversalMapUpdate> mMaps;
  ServiceClient& mIpcClient;
  quint32 mUnitId;
  ClientDevicePtr mDevice;
  bool mEulasAsked = false;

  QLabel* mEstimatedTime = nullptr;
  std::array<QPointer<QLabel>, 2> mHeadings;
  std::array<QPointer<QLabel>, 6> mLists;
  QPushButton* mCancelButton = nullptr;
  QPushButton* mContinueButton = nullptr;
};
