#include "client/UI/Manage/Marine/MarineAccountPods.h"

#include "client/IPC/FunctionListener.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/MarinePageSupport.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/Shop/CheckoutQueries.h"
#include "platform/Log.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kPlaceholderIndex = 0;
constexpr int kFirstButton = 0;

QLabel* podTitle(const QString& key, QWidget* parent) {
  auto* label = new QLabel(localizedString(key), parent);
  label->setObjectName(QStringLiteral("titleLabel"));
  setBoldFont(label, title_level::kDialog);
  return label;
}

// The pods stand on the theme's light tiles, as the dashboard's do.
class PodFrame : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      auto* widget = static_cast<QWidget*>(watched);
      QPainter painter(widget);
      theme::drawThemeRect(painter, widget->rect().adjusted(1, 1, -1, -1));
    }
    return false;
  }
};

void askShopForCountries(std::function<void(std::optional<QList<WlcCountry>>, std::optional<Error>)> done) {
  performTypedRequest(std::make_shared<WlcCountriesDelegate>(),
                      [done = std::move(done)](const std::optional<QList<WlcCountry>>& countries,
                                               const std::optional<Error>& error) { done(countries, error); });
}

AccountPtr accountOfNotification(const platform::Notification& notification) {
  return notification.object.toMap().value(QString::fromLatin1(kActiveAccountKey)).value<AccountPtr>();
}

}  // namespace

// ---- Settings

MarineSettingsPodViewController::MarineSettingsPodViewController(BannerBar* banners, ServiceClient& client,
                                                                 ActiveItem& activeItem, QWidget* parent)
    : QWidget(parent),
      mBanners(banners),
      mClient(client),
      mActiveItem(activeItem),
      mAccount(activeItem.account()),
      mReplies(std::make_shared<FunctionListener>(this)),
      mListening(client, mReplies),
      mCountriesQuery(askShopForCountries) {
  setObjectName(QStringLiteral("MarineSettingsPodViewController"));
  installEventFilter(new PodFrame(this));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kWindow);
  layout->addWidget(podTitle(QStringLiteral("Settings"), this));
  auto* row = new QHBoxLayout;
  auto* location = new QLabel(localizedString(QStringLiteral("YourLocation")), this);
  location->setObjectName(QStringLiteral("locationLabel"));
  mLocationOptions = new QComboBox(this);
  mLocationOptions->setObjectName(QStringLiteral("locationOptions"));
  location->setBuddy(mLocationOptions);
  mLocationOptions->setMinimumWidth(220);
  row->addWidget(location);
  row->addWidget(mLocationOptions);
  row->addStretch();
  layout->addLayout(row);
  fillMenu();
  connect(mLocationOptions, &QComboBox::activated, this, &MarineSettingsPodViewController::locationOptionsSelected);
  QPointer<MarineSettingsPodViewController> self(this);
  mReplies->onAddAccountComplete = [self](const std::optional<AddAccountResponse>& response) {
    if (self) self->addAccountComplete(response);
  };
}

MarineSettingsPodViewController::~MarineSettingsPodViewController() = default;

void MarineSettingsPodViewController::fillMenu() {
  const QSignalBlocker block(mLocationOptions);
  mLocationOptions->clear();
  mLocationOptions->addItem(localizedString(QStringLiteral("ChooseACountry")));
  for (const WlcCountry& country : mLocations) mLocationOptions->addItem(country.name);
  mLocationOptions->setCurrentIndex(mSelected >= 0 ? mSelected + 1 : kPlaceholderIndex);
}

std::optional<WlcCountry> MarineSettingsPodViewController::selectedLocation() const {
  std::lock_guard lock(mLock);
  if (mSelected < 0 || mSelected >= mLocations.size()) return std::nullopt;
  return mLocations.at(mSelected);
}

void MarineSettingsPodViewController::viewWillAppear(bool) {
  QPointer<MarineSettingsPodViewController> self(this);
  mAccountObserver = platform::NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(kActiveAccountSwitchedNotification), [self](const platform::Notification& n) {
        const AccountPtr account = accountOfNotification(n);
        QMetaObject::invokeMethod(
            self,
            [self, account] {
              if (!self || !account || !self->mAccount || account->customerGuid() != self->mAccount->customerGuid())
                return;
              {
                std::lock_guard lock(self->mLock);
                self->mAccount = account;
              }
              self->updateSelectedLocation();
            },
            Qt::QueuedConnection);
      });
  mListening.start();
  mAccount = mActiveItem.account();
  mIsLoading = true;
  mCountriesQuery([self](std::optional<QList<WlcCountry>> countries, std::optional<Error> error) {
    if (self) self->countriesArrived(countries, error);
  });
}

void MarineSettingsPodViewController::viewWillDisappear(bool) {
  mAccountObserver.remove();
  mListening.stop();
  if (mErrorNotification && mBanners) mBanners->dismissNotification(mErrorNotification);
  mErrorNotification.reset();
}

void MarineSettingsPodViewController::countriesArrived(const std::optional<QList<WlcCountry>>& countries,
                                                       const std::optional<Error>& error) {
  mIsLoading = false;
  if (!countries || countries->isEmpty()) {
    DLOG_ERROR("MarineSettingsPodViewController - Check for WLC countries failed: {}",
               error ? error->localizedDescription() : QStringLiteral("no countries"));
    return;
  }
  {
    std::lock_guard lock(mLock);
    mLocations = *countries;
    mSelected = -1;
  }
  fillMenu();
  updateSelectedLocation();
}

void MarineSettingsPodViewController::updateSelectedLocation() {
  int found = -1;
  bool added = false;
  {
    std::lock_guard lock(mLock);
    if (!mAccount || !mAccount->selectedCountry() || mAccount->selectedCountry()->name.isEmpty()) return;
    const QString name = mAccount->selectedCountry()->name;
    for (int i = 0; i < mLocations.size(); ++i) {
      if (mLocations.at(i).name == name) {
        found = i;
        break;
      }
    }
    // The vessel keeps the country it was stored with even when the shop no longer lists it
    // (or names it otherwise): the pop-up shows that country, not the placeholder, so the user
    // is never asked again for a choice already made.
    if (found < 0 && !mLocations.isEmpty()) {
      mLocations.append(*mAccount->selectedCountry());
      found = int(mLocations.size() - 1);
      added = true;
    }
    if (found < 0) return;
    mSelected = found;
  }
  if (added) fillMenu();
  mLocationOptions->setCurrentIndex(found + 1);
}

void MarineSettingsPodViewController::locationOptionsSelected(int index) {
  const QString title = mLocationOptions->itemText(index);
  if (index <= kPlaceholderIndex || title.isEmpty() || title == localizedString(QStringLiteral("ChooseACountry")))
    return;
  std::optional<WlcCountry> country;
  AccountPtr account;
  {
    std::lock_guard lock(mLock);
    if (index - 1 >= mLocations.size()) return;
    mSelected = index - 1;
    country = mLocations.at(mSelected);
    account = mAccount;
  }
  IPCServiceProtocol* service = mClient.service();
  if (!service || !account) return;
  service->addAccount(
      AddAccountRequest{Account(account->customerGuid(), account->email(), account->vesselName(), country)});
}

void MarineSettingsPodViewController::addAccountComplete(const std::optional<AddAccountResponse>& response) {
  // A stored account reaches the pod as the active account's switch.
  if (response) return;
  DLOG_WARN("MarineSettingsPodViewController - Failed to update account.");
  mErrorNotification = marine_pages::postBanner(mBanners, QStringLiteral("ErrorSavingChanges"), kBannerDisplayError);
  {
    std::lock_guard lock(mLock);
    mSelected = -1;
  }
  mLocationOptions->setCurrentIndex(kPlaceholderIndex);
  updateSelectedLocation();
}

// ---- Removal

DeleteAccountPodViewController::DeleteAccountPodViewController(BannerBar* banners, NavigationController& navigation,
                                                               ServiceClient& client, ActiveItem& activeItem,
                                                               QWidget* parent)
    : QWidget(parent),
      mBanners(banners),
      mNavigation(navigation),
      mClient(client),
      mAccount(activeItem.account()),
      mReplies(std::make_shared<FunctionListener>(this)),
      mListening(client, mReplies) {
  setObjectName(QStringLiteral("DeleteAccountPodViewController"));
  installEventFilter(new PodFrame(this));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kWindow);
  layout->addWidget(podTitle(QStringLiteral("RemoveFromOstrel"), this));
  auto* body = new QLabel(localizedString(QStringLiteral("RemoveVesselDeviceList")), this);
  body->setObjectName(QStringLiteral("bodyLabel"));
  body->setWordWrap(true);
  layout->addWidget(body);
  auto* row = new QHBoxLayout;
  mRemoveButton = new QPushButton(localizedString(QStringLiteral("Remove")), this);
  mRemoveButton->setObjectName(QStringLiteral("removeButton"));
  row->addWidget(mRemoveButton);
  row->addStretch();
  layout->addLayout(row);
  connect(mRemoveButton, &QPushButton::clicked, this, &DeleteAccountPodViewController::removeButtonPressed);
  QPointer<DeleteAccountPodViewController> self(this);
  mReplies->onRemoveAccountComplete = [self](const std::optional<RemoveAccountResponse>& response) {
    if (self) self->removeAccountComplete(response);
  };
}

DeleteAccountPodViewController::~DeleteAccountPodViewController() = default;

void DeleteAccountPodViewController::viewWillAppear(bool) { mListening.start(); }

void DeleteAccountPodViewController::viewWillDisappear(bool) {
  mListening.stop();
  if (mErrorNotification && mBanners) mBanners->dismissNotification(mErrorNotification);
  mErrorNotification.reset();
}

void DeleteAccountPodViewController::removeButtonPressed() {
  if (mRemovingVessel) return;
  mRemovingVessel = true;
  AlertSpec alert{QStringLiteral("DeleteHeader"),
                  QStringLiteral("RemoveVesselBody"),
                  {QStringLiteral("Remove"), QStringLiteral("Cancel")}};
  alert.destroysData = true;
  DialogRunner::shared().ask(alert, this, [this](int answer) {
    IPCServiceProtocol* service = mClient.service();
    if (answer != kFirstButton || !service || !mAccount) {
      mRemovingVessel = false;
      return;
    }
    service->removeAccount(RemoveAccountRequest{mAccount->customerGuid()});
    ClearCacheRequest clear;
    clear.setCustomerGuid(mAccount->customerGuid());
    service->clearCache(clear);
  });
}

void DeleteAccountPodViewController::removeAccountComplete(const std::optional<RemoveAccountResponse>& response) {
  if (!mAccount) return;
  if (!response || response->customerGuid.isEmpty()) {
    // Only while this pod's removal waits for its answer.
    if (!mRemovingVessel) return;
    DLOG_WARN("DeleteAccountPodViewController - Failed to remove account.");
    mErrorNotification = marine_pages::postBanner(mBanners, QStringLiteral("ErrorSavingChanges"), kBannerDisplayError);
    mRemovingVessel = false;
    return;
  }
  if (response->customerGuid != mAccount->customerGuid()) return;
  NavigationController* navigation = &mNavigation;
  QTimer::singleShot(UIConstants::scaledMilliseconds(kPopDelaySeconds), &mNavigation,
                     [navigation] { navigation->popToRootViewControllerAnimated(true); });
}
