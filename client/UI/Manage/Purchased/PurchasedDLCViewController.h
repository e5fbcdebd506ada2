#pragma once
// The Purchased tab of a device's management page: what the maker's web store holds for the
// device (expired and active safety-camera subscriptions, traffic subscriptions and the maker's
// own content), one row each, sorted by name; a store sign-in, a refresh with the time of the
// last check, and a voucher field. Rows new since the previous load of the tab get a "New" tag
// for a few seconds; a part number handed to the tab is installed once after the next load. A
// bought map's row offers Install or Reinstall as the device's update checks tell, the one of
// each load and every one that comes while the tab lives.
//
// Vouchers: the code is trimmed and only letters, digits and "-" pass to the store (the log
// shows its last four characters); its products are offered on the item choice page
// ("SelectItemViewController", which calls back `itemsChosen` as its ItemChoiceDelegate), and
// the chosen one is redeemed for the tab's device with the store account signed in for it (a
// sign-in is asked for when there is none). The outcome is shown no sooner than 2 s after the redemption was sent: a
// failure banner, a reload (content), the satellite-imagery window, or an update check and the
// way back to the dashboard (map updates).

#include "client/UI/Manage/DeviceTabParts.h"
#include "client/UI/Manage/Purchased/PurchasedDLCItemViewController.h"
#include "client/UI/Shared/Doors/ShopDoors.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/UI/Util/TabbedViewController.h"
#include "client/UI/Widgets/DiscountCodeWidget.h"
#include "core/DLC/Query/DLCQueries.h"
#include "core/IPC/IPCUpdateCallbacks.h"
#include "core/oauth/OAuthInfo.h"
#include "core/shopservice/ShopRecords.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

class PurchasedDLCViewController : public QWidget,
                                   public DiscountCodeWidgetProtocol,
                                   public PurchasedDLCItemDelegate,
                                   public TabbedViewController,
                                   public ItemChoiceDelegate,
                                   public ipc::UpdateCallbacks {
  Q_OBJECT

 public:
  explicit PurchasedDLCViewController(DeviceTabParts parts, std::optional<QString> partNumberToInstall = std::nullopt,
                                      QWidget* parent = nullptr);
  ~PurchasedDLCViewController() override;

  QString title() const override;
  QString imageName() const override { return QStringLiteral("Ostrel_Tab_Icon_Cart_Normal"); }

  // A load keeping the device's banners: the management page's, on every appearance.
  void loadSubscriptions() { loadSubscriptions(true); }
  void loadSubscriptions(bool keepBanners);
  void refreshPressed();
  void signInPressed();
  // The item choice page's answer: the chosen part numbers of the voucher being redeemed.
  Q_INVOKABLE void itemsChosen(const QStringList& identifiers) override;

  void codeAdded(const QString& code, AddedBlock block) override;
  void discountCodeRemovedWithBlock(RemovedBlock block) override { block(true); }
  void showSubscriptionsView() override;
  // ipc::UpdateCallbacks: the device's update check that ends an install (the one the update
  // wizard asks for when its run ends) tells what the device now holds; the rows follow it.
  void updatesAvailable(const UpdateGroup& group) override;

  // A voucher code as it may reach the store: trimmed, only letters, digits and "-"; none when
  // nothing of that kind is left or anything else was in it.
  static std::optional<QString> sanitizedVoucherCode(const QString& code);
  // The least time between sending a redemption and showing its outcome (2 s; tests shorten it).
  static void setRedeemMinimumMilliseconds(int milliseconds);

  // State, for the tests.
  const QList<PurchasedDLCItemViewController*>& purchasedProductsVCs() const { return mRows; }
  bool isRefreshing() const { return mIsRefreshing; }
  bool hasFailed() const { return mHasFailed; }
  const CustomerAccountInfo& accountInfo() const { return mAccountInfo; }
  const std::optional<QString>& partNumberToInstall() const { return mPartNumberToInstall; }
  QWidget* currentView() const;
  QWidget* loadingView() const { return mLoadingView; }
  QWidget* subscriptionsView() const { return mSubscriptionsView; }
  QWidget* noContentView() const { return mNoContentView; }
  QWidget* refreshView() const { return mRefreshView; }
  QLabel* lastCheckedLabel() const { return mLastCheckedLabel; }
  QLabel* accountEmailLabel() const { return mAccountEmailLabel; }
  QPushButton* signInButton() const { return mSignInButton; }
  QPushButton* refreshButton() const { return mRefreshButton; }
  DiscountCodeWidget* discountCodeWidget() const { return mDiscountCodeWidget; }

 private:
  struct PendingVoucher {
    QString code;
    VoucherCodeType type = VoucherCodeType::Unknown;
    QPointer<QWidget> choicePage;
  };

  void productsArrived(const DlcProductsResponse& response);
  void loadDownloadDetails(const DlcProductsResponse& response, const QStringList& downloadable);
  void sortAndReloadPurchasedItems();
  void startPendingTasks();
  void showTagIfNew(PurchasedDLCItemViewController* row);
  void displayErrorNotification();
  void endRefresh(bool success);
  void showLoadingSpinner();
  void showView(QWidget* view);
  void updateSignInStateWithITData(const std::optional<ITServicesData>& data);
  void lastCheckedTimerTick();
  void redeemProducts(const QString& customerGuid, quint32 unitId, const QStringList& selected);
  void redemptionEnded(bool success, qint64 startedAt);
  void popChoicePage();
  PurchasedDLCItemViewController::Context rowContext() const;
  QString storeKey() const;
  quint32 unitID() const;

  DeviceTabParts mParts;
  std::optional<QString> mPartNumberToInstall;
  CustomerAccountInfo mAccountInfo;
  QList<PurchasedDLCItemViewController*> mRows;
  std::optional<QStringList> mLastPartNumbers;
  bool mHadProductsAnswer = false;
  bool mIsRefreshing = false;
  bool mHasFailed = false;
  QDateTime mLastCheckDate;
  QTimer* mLastCheckTimer = nullptr;
  std::optional<PendingVoucher> mVoucher;
  int mLoadGeneration = 0;
  ListenerRegistration mListening;

  QStackedWidget* mContainerView = nullptr;
  QWidget* mLoadingView = nullptr;
  QWidget* mSubscriptionsView = nullptr;
  QVBoxLayout* mTable = nullptr;
  QWidget* mNoContentView = nullptr;
  QWidget* mRefreshView = nullptr;
  QLabel* mLastCheckedLabel = nullptr;
  QLabel* mAccountEmailLabel = nullptr;
  QPushButton* mSignInButton = nullptr;
  QPushButton* mRefreshButton = nullptr;
  QProgressBar* mRefreshSpinner = nullptr;
  DiscountCodeWidget* mDiscountCodeWidget = nullptr;
};
