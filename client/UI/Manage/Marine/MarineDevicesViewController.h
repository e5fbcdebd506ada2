#pragma once
// The first tab of the vessel account page: the devices registered to the account, asked from
// the maker's marine web service, grouped by category and model, each model with its picture and
// its devices' unit ids. A spinner shows while the list loads, a refresh button when the query
// failed (from the second failure on also the "ServerError" banner), and a banner to register a
// device when the account has none.

#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/TabbedViewController.h"
#include "core/services/marine/MarineQueries.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class BannerBar;
class CoveragePreviewLoader;
class NavigationController;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// One row of the list: a model with its picture and unit ids, under its category's name on the
// first row of a category.
class MarineDeviceItemViewController : public QWidget {
  Q_OBJECT

 public:
  MarineDeviceItemViewController(std::optional<QString> categoryHeader, QString model, QStringList unitIds,
                                 QImage image, QWidget* parent = nullptr);

  const std::optional<QString>& categoryHeader() const { return mCategoryHeader; }
  const QString& model() const { return mModel; }
  const QStringList& unitIds() const { return mUnitIds; }
  QString unitIdText() const;
  void setImage(const QImage& image);

 private:
  std::optional<QString> mCategoryHeader;
  QString mModel;
  QStringList mUnitIds;
  QLabel* mImageView = nullptr;
};

// A spinner of the program's own drawing.
class MarineSpinner : public QWidget {
  Q_OBJECT

 public:
  explicit MarineSpinner(QWidget* parent = nullptr);
  void setAnimating(bool animating);
  bool isAnimating() const;
  QSize sizeHint() const override { return {32, 32}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  class QTimer* mTimer;
  int mStep = 0;
};

class MarineDevicesViewController : public QWidget, public TabbedViewController {
  Q_OBJECT

 public:
  // Asks which devices are registered to the customer (GUID, locale); `done` gets the answer or
  // nothing. The default asks the marine web service.
  using DevicesQuery = std::function<void(const QString& customerGuid, const std::optional<QString>& locale,
                                          std::function<void(std::optional<RegisteredMarineDevices>)> done)>;
  enum class Shown { Loading, List, NoDevices, Refresh };

  MarineDevicesViewController(BannerBar* banners, NavigationController& navigation, ActiveItem& activeItem,
                              QWidget* parent = nullptr);
  ~MarineDevicesViewController() override;

  void setDevicesQuery(DevicesQuery query) { mQuery = std::move(query); }
  QString title() const override;
  QString imageName() const override { return QStringLiteral("Ostrel_Tab_Icon_Device_Black"); }
  const QList<MarineDeviceItemViewController*>& devices() const { return mDevices; }
  Shown shown() const;
  bool isCheckingForDevices() const { return mIsCheckingForDevices; }
  const PageNotificationPtr& notification() const { return mNotification; }

  // Each time the tab's view is about to appear: a new load, with the spinner.
  void viewWillAppear();
  void viewWillDisappear(bool animated);
  void refreshButtonPressed();
  void loadRegisteredDevices();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void devicesArrived(const std::optional<RegisteredMarineDevices>& devices);
  void clearBanner();

  BannerBar* mBanners;
  NavigationController& mNavigation;
  AccountPtr mAccount;
  DevicesQuery mQuery;
  QList<MarineDeviceItemViewController*> mDevices;
  PageNotificationPtr mNotification;
  bool mRefreshErrorShown = false;
  bool mIsCheckingForDevices = false;
  int mLoad = 0;
  CoveragePreviewLoader* mPictures = nullptr;

  QStackedWidget* mContainer = nullptr;
  QWidget* mLoadingView = nullptr;
  MarineSpinner* mLoadingProgress = nullptr;
  QWidget* mScrollView = nullptr;
  QVBoxLayout* mList = nullptr;
  QWidget* mRefreshView = nullptr;
  MarineSpinner* mRefreshSpinner = nullptr;
  QWidget* mNoDevicesView = nullptr;
};
