#pragma once
// One row of the Purchased tab: a safety-camera subscription (expired, or active with its
// update), a traffic subscription or a piece of the maker's own content. It shows the name, a
// "New" tag, the expiry of a subscription and the actions the item allows, and runs them: Install
// (device check, licence agreements, then the service's content install with its progress window,
// the web-install wizard for the maker's own content, or the update wizard for a bought map, which
// the device's update check offers as a map update) and Renew (store country, then the
// content purchase page filtered to this part number).

#include "core/DLC/DLCInstallRequests.h"
#include "core/account/Account.h"
#include "core/device/ClientDevice.h"
#include "core/shopservice/StoreProduct.h"
#include "core/updates/UpdateGroup.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class BannerBar;
class NavigationController;
class QLabel;
class QPushButton;
class ServiceClient;

// Product type codes of the rows.
inline constexpr quint64 kPurchasedTypeMap = 2;
inline constexpr quint64 kPurchasedTypeSafetyCamera = 4;
inline constexpr quint64 kPurchasedTypeTraffic = 11;
// Safety-camera subscription states the tab lists.
inline constexpr quint64 kSubscriptionStatusActive = 3;
inline constexpr quint64 kSubscriptionStatusExpired = 4;

class PurchasedDLCItemDelegate {
 public:
  virtual ~PurchasedDLCItemDelegate() = default;
  virtual void showSubscriptionsView() = 0;
};

class PurchasedDLCItemViewController : public QWidget {
  Q_OBJECT

 public:
  struct Context {
    std::shared_ptr<const ClientDevice> device;
    ServiceClient* client = nullptr;
    NavigationController* navController = nullptr;
    BannerBar* notificationCenter = nullptr;
  };

  // A safety-camera subscription row.
  PurchasedDLCItemViewController(SafetyCameraSubscriptionStatus status, Context context, QWidget* parent = nullptr);
  // A traffic row (with the tab's account) or a content row (with its download details).
  PurchasedDLCItemViewController(StoreProduct product, std::optional<CustomerAccountInfo> accountInfo,
                                 std::optional<FirstPartyDlcDownloadDetails> details, Context context,
                                 QWidget* parent = nullptr);

  const QString& partNumber() const { return mPartNumber; }
  const QString& displayName() const { return mDisplayName; }
  quint64 productType() const { return mProductType; }
  const std::optional<SafetyCameraSubscriptionStatus>& subscriptionStatusInfo() const { return mStatus; }
  const std::optional<SafetyCameraUpdate>& safetyCamUpdate() const { return mSafetyCamUpdate; }
  void setSafetyCamUpdate(std::optional<SafetyCameraUpdate> update) { mSafetyCamUpdate = std::move(update); }
  const std::optional<FirstPartyDlcDownloadDetails>& dlcDownloadDetails() const { return mDetails; }
  bool productNewHidden() const { return mProductNewHidden; }

  void installClicked() { installItem(); }
  void installItem();
  // The licence agreements and the install, once the device is connected.
  void agreeAndInstall();
  void renewClicked();
  // The store's options for renewing the content, for the country chosen.
  void showOptions(quint32 unit, const WlcCountry& country);
  void showNewTag();
  // A bought map's action follows what the device holds, as its update check tells: Install
  // while the check offers the map as an update, Reinstall once the device holds it (the check
  // offers it as a reinstall). Other rows and a group without the map change nothing.
  void followUpdates(const UpdateGroup& group);

  // How long the "New" tag shows (5 s; tests shorten it).
  static void setNewTagMilliseconds(int milliseconds);

  QLabel* nameLabel() const { return mNameLabel; }
  QLabel* productNewLabel() const { return mProductNewLabel; }
  QLabel* expirationDetailsLabel() const { return mExpirationDetailsLabel; }
  QPushButton* installButton() const { return mInstallButton; }
  QPushButton* renewButton() const { return mRenewButton; }

 private:
  void buildViews();
  // The map update of a bought map among the device's updates, with their group.
  std::optional<std::pair<QVariant, UpdateGroup>> boughtMapUpdate() const;
  void startInstallOperation();
  void postBanner(const char* key, int displayType);
  void setProductNewHidden(bool hidden);
  quint32 unitID() const;

  QString mPartNumber;
  QString mDisplayName;
  quint64 mProductType = 0;
  std::optional<SafetyCameraSubscriptionStatus> mStatus;
  std::optional<SafetyCameraUpdate> mSafetyCamUpdate;
  std::optional<FirstPartyDlcDownloadDetails> mDetails;
  std::optional<StoreProduct> mStoreProduct;
  std::optional<CustomerAccountInfo> mAccountInfo;
  Context mContext;
  bool mProductNewHidden = true;
  std::shared_ptr<int> mTagGeneration = std::make_shared<int>(0);

  QLabel* mNameLabel = nullptr;
  QLabel* mProductNewLabel = nullptr;
  QLabel* mExpirationDetailsLabel = nullptr;
  QPushButton* mInstallButton = nullptr;
  QPushButton* mRenewButton = nullptr;
};
