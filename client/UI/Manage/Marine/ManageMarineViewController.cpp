#include "client/UI/Manage/Marine/ManageMarineViewController.h"

#include "client/UI/Manage/Marine/EditVesselNameWindowController.h"
#include "client/UI/Manage/Marine/MarineAccountPods.h"
#include "client/UI/Manage/Marine/MarineDevicesViewController.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/Doors/ManageDoors.h"
#include "client/UI/Shared/MarinePageSupport.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/Colors.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

// ---- Utilities tab

MarineUtilitiesViewController::MarineUtilitiesViewController(BannerBar* banners, NavigationController& navigation,
                                                             ServiceClient& client, ActiveItem& activeItem,
                                                             QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("MarineUtilitiesViewController"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kWindow);
  layout->setSpacing(12);
  mSettings = new MarineSettingsPodViewController(banners, client, activeItem, this);
  mRemoval = new DeleteAccountPodViewController(banners, navigation, client, activeItem, this);
  layout->addWidget(mSettings);
  layout->addWidget(mRemoval);
  layout->addStretch();
}

QString MarineUtilitiesViewController::title() const { return localizedString(QStringLiteral("TabUtilities")); }

QWidget* MarineUtilitiesViewController::itemForRow(int row) const {
  if (row == 0) return mSettings;
  if (row == 1) return mRemoval;
  return nullptr;
}

void MarineUtilitiesViewController::viewWillAppear(bool animated) {
  mSettings->viewWillAppear(animated);
  mRemoval->viewWillAppear(animated);
}

void MarineUtilitiesViewController::viewWillDisappear(bool animated) {
  mSettings->viewWillDisappear(animated);
  mRemoval->viewWillDisappear(animated);
}

// ---- Help tab

MarineHelpViewController::MarineHelpViewController(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MarineHelpViewController"));
  auto* layout = new QVBoxLayout(this);
  constexpr QMargins kHelpColumn{20, 24, 20, 16};
  layout->setContentsMargins(kHelpColumn);
  auto* button = new QPushButton(localizedString(QStringLiteral("FAQTitle")), this);
  button->setObjectName(QStringLiteral("faqButton"));
  auto* row = new QHBoxLayout;
  row->addWidget(button);
  row->addStretch();
  layout->addLayout(row);
  layout->addStretch();
  connect(button, &QPushButton::clicked, this, &MarineHelpViewController::faqLinkPressed);
}

QString MarineHelpViewController::title() const { return localizedString(QStringLiteral("MenuItemHelp")); }

void MarineHelpViewController::faqLinkPressed() {
  DLOG_INFO("MarineHelpViewController: faq link pressed");
  web_links::openWebLink(marine_pages::supportSite());
}

// ---- The page

ManageMarineViewController::ManageMarineViewController(BannerBar* banners, NavigationController& navigation,
                                                       ServiceClient& client, ActiveItem& activeItem, QWidget* parent)
    : BackButtonPage(parent),
      mBanners(banners),
      mNavigation(navigation),
      mClient(client),
      mActiveItem(activeItem),
      mAccount(activeItem.account()) {
  setObjectName(QStringLiteral("ManageMarineViewController"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* band = new QWidget(this);
  band->setObjectName(QStringLiteral("colorView"));
  band->setAutoFillBackground(true);
  QPalette palette = band->palette();
  palette.setColor(QPalette::Window, Colors::sharedInstance().controlBackground);
  band->setPalette(palette);
  auto* bandLayout = new QHBoxLayout(band);
  bandLayout->setContentsMargins(margin_set::kTab);
  mNameLabel = new QLabel(mAccount ? mAccount->vesselName().value_or(QString()) : QString(), band);
  mNameLabel->setObjectName(QStringLiteral("nameLabel"));
  mNameLabel->setTextFormat(Qt::PlainText);
  setBoldFont(mNameLabel, title_level::kHero);
  auto* edit = new QPushButton(localizedString(QStringLiteral("EditVesselName")), band);
  edit->setObjectName(QStringLiteral("editNameButton"));
  bandLayout->addWidget(mNameLabel);
  bandLayout->addWidget(edit);
  bandLayout->addStretch();
  layout->addWidget(band);
  mTabControl = new QTabBar(this);
  mTabControl->setObjectName(QStringLiteral("tabControl"));
  mTabControl->setAccessibleName(localizedString(QStringLiteral("PageSections")));
  mTabControl->setExpanding(false);
  mTabControl->setDrawBase(false);
  auto* tabRow = new QHBoxLayout;
  tabRow->addStretch();
  tabRow->addWidget(mTabControl);
  tabRow->addStretch();
  layout->addSpacing(8);
  layout->addLayout(tabRow);
  mTabView = new QStackedWidget(this);
  mTabView->setObjectName(QStringLiteral("tabView"));
  layout->addWidget(mTabView, 1);
  connect(edit, &QPushButton::clicked, this, &ManageMarineViewController::editName);

  mDevices = new MarineDevicesViewController(banners, navigation, activeItem, mTabView);
  mUtilities = new MarineUtilitiesViewController(banners, navigation, client, activeItem, mTabView);
  mHelp = new MarineHelpViewController(mTabView);
  mControllers = {mDevices, mUtilities, mHelp};
  setupTabs();
  connect(mTabControl, &QTabBar::tabBarClicked, this, &ManageMarineViewController::tabControlPressed);
  connect(mTabControl, &QTabBar::currentChanged, mTabView, &QStackedWidget::setCurrentIndex);
}

ManageMarineViewController::~ManageMarineViewController() = default;

void ManageMarineViewController::setupTabs() {
  while (mTabControl->count() > 0) mTabControl->removeTab(0);
  while (mTabView->count() > 0) mTabView->removeWidget(mTabView->widget(0));
  // The tab pages of mControllers, in the same order.
  const QList<const TabbedViewController*> tabs{mDevices, mUtilities, mHelp};
  for (int i = 0; i < mControllers.size(); ++i) {
    const QString title = tabs.at(i)->title();
    const QPixmap image = ostrel_images::image(tabs.at(i)->imageName(), QSize(16, 16));
    const int index = image.isNull() ? mTabControl->addTab(title) : mTabControl->addTab(QIcon(image), title);
    mTabControl->setTabData(index, QStringLiteral("%1-%2").arg(title).arg(i));
    if (i == 1) {
      // The utilities pods may be taller than the page.
      auto* scroll = new QScrollArea(mTabView);
      scroll->setWidgetResizable(true);
      scroll->setFrameShape(QFrame::NoFrame);
      scrollsItsControls(scroll);
      scroll->setWidget(mControllers.at(i));
      mTabView->addWidget(scroll);
    } else {
      mTabView->addWidget(mControllers.at(i));
    }
  }
  if (!mControllers.isEmpty()) {
    mTabControl->setCurrentIndex(0);
    mTabView->setCurrentIndex(0);
  }
}

QString ManageMarineViewController::vesselNameText() const { return mNameLabel->text(); }

QStringList ManageMarineViewController::tabTitles() const {
  QStringList titles;
  for (int i = 0; i < mTabControl->count(); ++i) titles << mTabControl->tabText(i);
  return titles;
}

QStringList ManageMarineViewController::tabIdentifiers() const {
  QStringList identifiers;
  for (int i = 0; i < mTabControl->count(); ++i) identifiers << mTabControl->tabData(i).toString();
  return identifiers;
}

int ManageMarineViewController::selectedTab() const { return mTabView->currentIndex(); }

void ManageMarineViewController::tabControlPressed(int index) {
  if (index < 0 || index >= mTabView->count()) return;
  mTabControl->setCurrentIndex(index);
  mTabView->setCurrentIndex(index);
}

void ManageMarineViewController::editName() {
  if (!mAccount) return;
  auto* sheet = new EditVesselNameWindowController(mAccount, mClient, window());
  QPointer<ManageMarineViewController> self(this);
  safeBeginSheet(sheet, this, [self](QDialog* ended, int code) {
    ended->deleteLater();
    if (!self || code != EditVesselNameWindowController::kSaveFailed) return;
    self->mEditNameNotification =
        marine_pages::postBanner(self->mBanners, QStringLiteral("ErrorSavingChanges"), kBannerDisplayError);
  });
}

void ManageMarineViewController::updateAccount(const AccountPtr& account) {
  if (!account || !mAccount || account->customerGuid() != mAccount->customerGuid()) return;
  mAccount = account;
  mNameLabel->setText(account->vesselName().value_or(QString()));
}

void ManageMarineViewController::viewWillAppear(bool animated) {
  QPointer<ManageMarineViewController> self(this);
  mAccountObserver = platform::NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(kActiveAccountSwitchedNotification), [self](const platform::Notification& n) {
        const AccountPtr account = n.object.toMap().value(QString::fromLatin1(kActiveAccountKey)).value<AccountPtr>();
        QMetaObject::invokeMethod(
            self,
            [self, account] {
              if (self) self->updateAccount(account);
            },
            Qt::QueuedConnection);
      });
  if (const AccountPtr account = mActiveItem.account()) {
    mAccount = account;
    mNameLabel->setText(account->vesselName().value_or(QString()));
  }
  mUtilities->viewWillAppear(animated);
}

void ManageMarineViewController::viewWillDisappear(bool animated) {
  mAccountObserver.remove();
  if (mEditNameNotification && mBanners) mBanners->dismissNotification(mEditNameNotification);
  mDevices->viewWillDisappear(animated);
  mUtilities->viewWillDisappear(animated);
}
