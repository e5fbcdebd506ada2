#pragma once
// The two pods of the vessel account's utilities tab. The settings pod shows the account's
// location (its checkout country) among the countries of the maker's shop and saves a new choice
// by sending the account again. The removal pod asks, then removes the account from the service
// and has the service forget its cached chart answers of the customer; after a removal the page
// stack returns to its root.

#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "platform/Error.h"
#include "platform/NotificationCenter.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class BannerBar;
class FunctionListener;
class NavigationController;
class QComboBox;
class QPushButton;
class ServiceClient;

class MarineSettingsPodViewController : public QWidget {
  Q_OBJECT

 public:
  // Fetches the checkout countries; `done` gets the list, or nothing and the error. The default
  // asks the shop service.
  using CountriesQuery =
      std::function<void(std::function<void(std::optional<QList<WlcCountry>>, std::optional<Error>)> done)>;

  MarineSettingsPodViewController(BannerBar* banners, ServiceClient& client, ActiveItem& activeItem,
                                  QWidget* parent = nullptr);
  ~MarineSettingsPodViewController() override;

  void setCountriesQuery(CountriesQuery query) { mCountriesQuery = std::move(query); }
  const QList<WlcCountry>& locations() const { return mLocations; }
  std::optional<WlcCountry> selectedLocation() const;
  bool isLoading() const { return mIsLoading; }
  QComboBox* locationOptions() const { return mLocationOptions; }
  const PageNotificationPtr& errorNotification() const { return mErrorNotification; }

  void viewWillAppear(bool animated);
  void viewWillDisappear(bool animated);
  // The pop-up's choice (an index of its entries; 0 is the placeholder).
  void locationOptionsSelected(int index);

 private:
  void countriesArrived(const std::optional<QList<WlcCountry>>& countries, const std::optional<Error>& error);
  void updateSelectedLocation();
  void addAccountComplete(const std::optional<AddAccountResponse>& response);
  void fillMenu();

  BannerBar* mBanners;
  ServiceClient& mClient;
  ActiveItem& mActiveItem;
  AccountPtr mAccount;
  std::shared_ptr<FunctionListener> mReplies;
  ListenerRegistration mListening;
  CountriesQuery mCountriesQuery;
  QList<WlcCountry> mLocations;
  int mSelected = -1;
  bool mIsLoading = false;
  PageNotificationPtr mErrorNotification;
  platform::NotificationObserver mAccountObserver;
  mutable std::recursive_mutex mLock;
  QComboBox* mLocationOptions = nullptr;
};

class DeleteAccountPodViewController : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kPopDelaySeconds = 0.5;

  DeleteAccountPodViewController(BannerBar* banners, NavigationController& navigation, ServiceClient& client,
                                 ActiveItem& activeItem, QWidget* parent = nullptr);
  ~DeleteAccountPodViewController() override;

  bool removingVessel() const { return mRemovingVessel; }
  QPushButton* removeButton() const { return mRemoveButton; }
  const PageNotificationPtr& errorNotification() const { return mErrorNotification; }

  void viewWillAppear(bool animated);
  void viewWillDisappear(bool animated);
  void removeButtonPressed();

 private:
  void removeAccountComplete(const std::optional<RemoveAccountResponse>& response);

  BannerBar* mBanners;
  NavigationController& mNavigation;
  ServiceClient& mClient;
  AccountPtr mAccount;
  std::shared_ptr<FunctionListener> mReplies;
  ListenerRegistration mListening;
  bool mRemovingVessel = false;
  PageNotificationPtr mErrorNotification;
  QPushButton* mRemoveButton = nullptr;
};
