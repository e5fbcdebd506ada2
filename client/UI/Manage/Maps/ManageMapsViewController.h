#pragma once
// A tab for the maps of one device, read once from the update group the service holds for it:
// the map updates (a row each, with an install button), the maps on the device, a box to change
// or reinstall them, maps for sale, and a search-for-maps box when there is none of these.
// Installing a row asks for the licence agreements and opens the update intro page for that map,
// as a change of region. The management page hosts no such tab; the maps are managed on the
// My Maps pages.

#include "client/UI/Manage/DeviceTabParts.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/TabbedViewController.h"
#include "core/device/ClientDevice.h"
#include "core/updates/UpdateGroup.h"

#include <QVariant>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

// A map update paired with whether it reinstalls a map.
class UpdateModel {
 public:
  UpdateModel(QVariant update, bool isReinstall) : mUpdate(std::move(update)), mIsReinstall(isReinstall) {}
  const QVariant& update() const { return mUpdate; }
  bool isReinstall() const { return mIsReinstall; }

 private:
  QVariant mUpdate;
  bool mIsReinstall;
};

class ManageMapsViewController : public QWidget, public TabbedViewController {
  Q_OBJECT

 public:
  // Heights of the updates table: 32 points a row, at most 128.
  static constexpr int kRowHeight = 32;
  static constexpr int kMaximumTableHeight = 128;

  explicit ManageMapsViewController(DeviceTabParts parts, QWidget* parent = nullptr);

  QString title() const override;
  QString imageName() const override { return QStringLiteral("Ostrel_Tab_Icon_Globe_Normal"); }
  const QVariantList& updates() const { return mUpdates; }
  const QVariantList& reinstalls() const { return mReinstalls; }
  bool shouldHideUpdatesAvailablePod() const { return mShouldHideUpdatesAvailablePod; }
  bool shouldHideReinstallPod() const { return mShouldHideReinstallPod; }
  bool shouldHidePurchasePod() const { return mShouldHidePurchasePod; }
  bool shouldHideSearchForMapsPod() const { return mShouldHideSearchForMapsPod; }
  int tableViewHeight() const { return mTableHeight; }
  bool isPopUpHidden() const { return mPopUpHidden; }
  QString currentMapsText() const;

  // The install button of a row.
  void installPressed(int row);
  void optionsAndPricingPressed();
  void changeRegionPressed();
  void reinstallPressed();

 private:
  void pushIntroFor(const QVariant& update);
  QWidget* box(const char* headerKey, const char* bodyKey);

  DeviceTabParts mParts;
  std::optional<UpdateGroup> mUpdateGroup;
  QVariantList mUpdates;
  QVariantList mReinstalls;
  bool mShouldHideUpdatesAvailablePod = true;
  bool mShouldHideReinstallPod = true;
  bool mShouldHidePurchasePod = true;
  bool mShouldHideSearchForMapsPod = true;
  int mTableHeight = 0;
  bool mPopUpHidden = false;
  QVBoxLayout* mLayout = nullptr;
};
