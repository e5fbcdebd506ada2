#include "client/UI/Dashboard/QueuePodViewController.h"
#include "client/UI/Shared/DLCOperationTracker.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/RefreshSpinner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/oauth/OAuthUtil.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

// The queue pod's views, tab by tab, the texts they start with and the bindings that keep them
// showing the pod's bound texts and flags.

namespace {

constexpr int kTitleHeight = 44;

QString format(const char* key, const QString& argument) { return fillText(QString::fromLatin1(key), {argument}); }

Capabilities capabilitiesOf(const ClientDevicePtr& device) {
  return device && device->capabilities() ? *device->capabilities() : Capabilities();
}

}  // namespace

QLabel* QueuePodViewController::boundLabel(QWidget* parent, void (QueuePodState::*signal)(const QString&),
                                           const QString& initial) {
  auto* label = new QLabel(initial, parent);
  label->setWordWrap(true);
  connect(&mState, signal, label, &QLabel::setText);
  return label;
}

QPushButton* QueuePodViewController::boundButton(QWidget* parent, void (QueuePodState::*signal)(const QString&),
                                                 const QString& initial, void (QueuePodViewController::*action)()) {
  auto* button = new QPushButton(initial, parent);
  connect(&mState, signal, button, &QPushButton::setText);
  connect(button, &QPushButton::clicked, this, action);
  return button;
}

void QueuePodViewController::bindHidden(QWidget* widget, bool (QueuePodState::*flag)() const,
                                        void (QueuePodState::*signal)(bool)) {
  widget->setHidden((mState.*flag)());
  connect(&mState, signal, widget, &QWidget::setHidden);
}

void QueuePodViewController::buildViews() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kPod);
  layout->setSpacing(6);
  setMinimumWidth(340);
  buildTitleRow(layout);
  buildUpdatesTab();
  buildTabs(layout);
  buildPopovers();
}

// The title row: the pod's name, the last check and the last sync, sync and refresh.
void QueuePodViewController::buildTitleRow(QVBoxLayout* layout) {
  mTitleRow = new QWidget(this);
  mTitleRow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* titleLayout = new QHBoxLayout(mTitleRow);
  titleLayout->setContentsMargins(0, 0, 0, 0);
  auto* titleTexts = new QVBoxLayout;
  mYourQueueLabel = new QLabel(mTitleRow);
  QFont titleFont = mYourQueueLabel->font();
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
  mYourQueueLabel->setFont(titleFont);
  auto* lastCheck = boundLabel(mTitleRow, &QueuePodState::lastUpdateCheckLabelChanged, QString());
  lastCheck->setObjectName(QStringLiteral("lastUpdateCheckLabel"));
  auto* lastSync = new QLabel(mTitleRow);
  lastSync->setObjectName(QStringLiteral("lastKinexaSyncDate"));
  connect(this, &QueuePodViewController::lastKinexaSyncDateChanged, lastSync,
          [this, lastSync] { lastSync->setText(lastKinexaSyncDate()); });
  titleTexts->addWidget(mYourQueueLabel);
  titleTexts->addWidget(lastCheck);
  titleTexts->addWidget(lastSync);
  titleLayout->addLayout(titleTexts, 1);
  mSyncButton = new QPushButton(mTitleRow);
  connect(mSyncButton, &QPushButton::clicked, this, &QueuePodViewController::syncButtonAction);
  bindHidden(mSyncButton, &QueuePodState::syncButtonHidden, &QueuePodState::syncButtonHiddenChanged);
  titleLayout->addWidget(mSyncButton, 0, Qt::AlignTop);
  // Room for the three lines at their fonts' heights: the last check and the last sync never
  // overlap, their descenders never cut. The row is at least that high and grows to what its
  // lines ask of the layout (a fixed height that a font rounds past cuts them).
  titleTexts->setSpacing(2);
  const int lines = QFontMetrics(titleFont).height() + 2 * lastCheck->fontMetrics().height() + 2 * 2;
  mTitleHeight = std::max(kTitleHeight, lines);
  setTitleHeight(mTitleHeight);
  layout->addWidget(mTitleRow);
}

// The updates tab: one content view for each state of the device's updates.
void QueuePodViewController::buildUpdatesTab() {
  auto makeBattery = [this](QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(row);
    auto* label = new QLabel(row);
    mBatteryStatusIcons << icon;
    mBatteryStatusLabels << label;
    rowLayout->addWidget(icon);
    rowLayout->addWidget(label, 1);
    bindHidden(row, &QueuePodState::batteryStatusHidden, &QueuePodState::batteryStatusHiddenChanged);
    return row;
  };
  auto makeView = [this](const QString& name) {
    auto* view = new QWidget;
    view->setObjectName(name);
    auto* viewLayout = new QVBoxLayout(view);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->setSpacing(6);
    mContentViews.insert(name, view);
    return view;
  };
  auto makeButtons = [this](QWidget* view, bool maps) {
    auto* row = new QHBoxLayout;
    auto* installButton =
        boundButton(view, &QueuePodState::installButtonTextChanged, QString(), &QueuePodViewController::install);
    installButton->setObjectName(QStringLiteral("installButton"));
    installButton->setDefault(true);
    row->addWidget(installButton);
    row->addWidget(
        boundButton(view, &QueuePodState::detailsButtonTextChanged, QString(), &QueuePodViewController::viewDetails));
    if (maps) {
      auto* mapDetails = boundButton(view, &QueuePodState::mapDetailsButtonTextChanged, QString(),
                                     &QueuePodViewController::viewMapDetails);
      bindHidden(mapDetails, &QueuePodState::mapDetailsHidden, &QueuePodState::mapDetailsHiddenChanged);
      row->addWidget(mapDetails);
    }
    row->addStretch(1);
    static_cast<QVBoxLayout*>(view->layout())->addLayout(row);
  };
  auto addTitle = [this](QWidget* view) {
    auto* title = boundLabel(view, &QueuePodState::updatesAvailableTitleChanged, QString());
    title->setObjectName(QStringLiteral("updatesAvailableTitle"));
    setBoldFont(title);
    view->layout()->addWidget(title);
  };
  auto addInstallTime = [this](QWidget* view) {
    auto* time = boundLabel(view, &QueuePodState::installTimeTextChanged, QString());
    time->setObjectName(QStringLiteral("installTimeText"));
    bindHidden(time, &QueuePodState::installTimeHidden, &QueuePodState::installTimeHiddenChanged);
    view->layout()->addWidget(time);
  };
  // A flat link-like button bound to its text and hidden flag.
  auto addLinkButton = [this](QWidget* view, void (QueuePodState::*textSignal)(const QString&),
                              bool (QueuePodState::*hidden)() const, void (QueuePodState::*hiddenSignal)(bool),
                              void (QueuePodViewController::*action)()) {
    // A link within the program: blue, the pointing hand over it, as wide as its title.
    auto* button = new LinkButton(QString(), view);
    connect(&mState, textSignal, button, &QPushButton::setText);
    connect(button, &QPushButton::clicked, this, action);
    bindHidden(button, hidden, hiddenSignal);
    view->layout()->addWidget(button);
    view->layout()->setAlignment(button, Qt::AlignLeft);
    return static_cast<QPushButton*>(button);
  };
  auto addWorldWideOptions = [=, this](QWidget* view) {
    mWorldWideOptionViews << addLinkButton(
        view, &QueuePodState::mapOptionsButtonTextChanged, &QueuePodState::worldWideChangeRegionHidden,
        &QueuePodState::worldWideChangeRegionHiddenChanged, &QueuePodViewController::viewWorldWideMapOptions);
  };
  auto addManageMaps = [=](QWidget* view) {
    addLinkButton(view, &QueuePodState::manageMapsButtonTextChanged, &QueuePodState::manageMapsButtonHidden,
                  &QueuePodState::manageMapsButtonHiddenChanged, &QueuePodViewController::manageMaps);
  };

  mContainerView = new QStackedWidget(this);
  mContainerView->setObjectName(QStringLiteral("containerView"));

  // Nothing waiting (or a check running).
  QWidget* none = makeView(QStringLiteral("noUpdateAvailableView"));
  mUpToDateLabel = new QLabel(none);
  mUpToDateLabel->setObjectName(QStringLiteral("upToDateLabel"));
  mUpToDateLabel->setWordWrap(true);
  none->layout()->addWidget(mUpToDateLabel);
  auto* versionRow = new QHBoxLayout;
  mSoftwareVersionLabel = new QLabel(none);
  mSoftwareVersionValueLabel = new QLabel(none);
  mSoftwareVersionValueLabel->setObjectName(QStringLiteral("softwareVersionValueLabel"));
  versionRow->addWidget(mSoftwareVersionLabel);
  versionRow->addWidget(mSoftwareVersionValueLabel, 1);
  // "Version:" and the version read as one text, one space apart.
  versionRow->setSpacing(mSoftwareVersionLabel->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
  static_cast<QVBoxLayout*>(none->layout())->addLayout(versionRow);
  connect(&mState, &QueuePodState::versionLableHiddenChanged, mSoftwareVersionLabel, &QWidget::setHidden);
  auto* refresh = new QPushButton(none);
  refresh->setObjectName(QStringLiteral("checkForUpdatesButton"));
  refresh->setText(text("CheckForUpdates"));
  connect(refresh, &QPushButton::clicked, this, [this, refresh] { checkForUpdatesButtonAction(refresh); });
  none->layout()->addWidget(refresh);
  none->layout()->setAlignment(refresh, Qt::AlignLeft);  // as wide as its title, not the pod
  addManageMaps(none);
  none->layout()->addWidget(makeBattery(none));

  // The last check failed: retry.
  QWidget* failure = makeView(QStringLiteral("refreshOnFailureView"));
  auto* failureRow = new QHBoxLayout;
  failureRow->addWidget(boundLabel(failure, &QueuePodState::refreshOnFailureTextChanged, QString()), 1);
  mRefreshOnFailureSpinner = new RefreshSpinner(failure);
  failureRow->addWidget(mRefreshOnFailureSpinner);
  mRefreshOnFailureButton = new QPushButton(failure);
  mRefreshOnFailureButton->setObjectName(QStringLiteral("refreshOnFailureButton"));
  mRefreshOnFailureButton->setText(text("Retry"));
  connect(mRefreshOnFailureButton, &QPushButton::clicked, this,
          [this] { checkForUpdatesButtonAction(mRefreshOnFailureButton); });
  failureRow->addWidget(mRefreshOnFailureButton);
  static_cast<QVBoxLayout*>(failure->layout())->addLayout(failureRow);

  // One map item, or only watch apps, fitness-service files or content; and two or more map
  // items. Both list the maps when updates and reinstalls wait together.
  auto makeMapsView = [&](const QString& name, const QString& mapListName) {
    QWidget* view = makeView(name);
    addTitle(view);
    auto* mapList = boundLabel(view, &QueuePodState::availableMapsTextChanged, QString());
    mapList->setObjectName(mapListName);
    mapList->hide();
    connect(&mState, &QueuePodState::availableMapsTextChanged, mapList,
            [mapList](const QString& maps) { mapList->setVisible(!maps.isEmpty()); });
    view->layout()->addWidget(mapList);
    addInstallTime(view);
    addWorldWideOptions(view);
    makeButtons(view, true);
    addManageMaps(view);
    view->layout()->addWidget(makeBattery(view));
  };
  makeMapsView(QStringLiteral("updatesAvailableView"), QStringLiteral("availableMapTextField"));
  makeMapsView(QStringLiteral("multiPromUpdatesAvailableView"), QStringLiteral("availableMapsTextField"));

  // Device software and no map update.
  QWidget* software = makeView(QStringLiteral("softwareUpdatesAvailableView"));
  addTitle(software);
  addInstallTime(software);
  makeButtons(software, false);
  software->layout()->addWidget(makeBattery(software));

  // ANT activity trackers install by syncing.
  QWidget* sync = makeView(QStringLiteral("syncUpdatesAvailableView"));
  addTitle(sync);
  mSyncToUpdateLabel = new QLabel(sync);
  mSyncToUpdateLabel->setWordWrap(true);
  sync->layout()->addWidget(mSyncToUpdateLabel);
  mSyncHelpButton = new LinkButton(QString(), sync);
  connect(mSyncHelpButton, &QPushButton::clicked, this, [this] { syncHelp(mSyncHelpButton); });
  sync->layout()->addWidget(mSyncHelpButton);
  sync->layout()->addWidget(makeBattery(sync));

  for (const char* name :
       {"noUpdateAvailableView", "refreshOnFailureView", "updatesAvailableView", "multiPromUpdatesAvailableView",
        "softwareUpdatesAvailableView", "syncUpdatesAvailableView"}) {
    QWidget* view = mContentViews.value(QString::fromLatin1(name));
    static_cast<QVBoxLayout*>(view->layout())->addStretch(1);
    mContainerView->addWidget(view);
  }
}

// The tabs: the updates tab, and the sync and downloading tabs, each a label over a bar.
void QueuePodViewController::buildTabs(QVBoxLayout* layout) {
  mTabs = new QStackedWidget(this);
  mTabs->setObjectName(QStringLiteral("tabs"));
  mTabs->addWidget(mContainerView);
  mTabPages.insert(QString::fromLatin1(kQueuePodTabUpdates), mContainerView);
  auto addProgressTab = [this](const char* identifier, QLabel*& label, QProgressBar*& bar) {
    auto* tab = new QWidget;
    auto* tabLayout = new QVBoxLayout(tab);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    label = new QLabel(tab);
    bar = new QProgressBar(tab);
    bar->setTextVisible(false);
    tabLayout->addWidget(label);
    tabLayout->addWidget(bar);
    tabLayout->addStretch(1);
    mTabs->addWidget(tab);
    mTabPages.insert(QString::fromLatin1(identifier), tab);
  };
  addProgressTab(kQueuePodTabSync, mSyncingLabel, mSyncProgress);
  addProgressTab(kQueuePodTabDownloading, mInstallingLabel, mDlcProgress);
  connect(&mState, &QueuePodState::dlcToolTipTextChanged, mInstallingLabel, &QWidget::setToolTip);
  layout->addWidget(mTabs, 1);
}

// The sync help popover and the battery alert's accessory view.
void QueuePodViewController::buildPopovers() {
  mPopover = new QFrame(this, Qt::Popup);
  mPopover->setFrameShape(QFrame::StyledPanel);
  auto* popoverLayout = new QVBoxLayout(mPopover);
  mHelpSyncText = new QLabel(mPopover);
  mHelpSyncText->setWordWrap(true);
  mHelpSyncText->setFixedWidth(260);
  popoverLayout->addWidget(mHelpSyncText);
  mLowBatteryView = new QWidget(this);
  mLowBatteryView->hide();
  auto* accessoryLayout = new QHBoxLayout(mLowBatteryView);
  accessoryLayout->setContentsMargins(0, 0, 0, 0);
  mLowBatteryButton = new LinkButton(QString(), mLowBatteryView);
  connect(mLowBatteryButton, &QPushButton::clicked, this, &QueuePodViewController::launchLowBatteryUrl);
  accessoryLayout->addWidget(mLowBatteryButton);
  accessoryLayout->addStretch(1);
}

void QueuePodViewController::setUpTexts() {
  const Capabilities capabilities = capabilitiesOf(mDevice);
  mSyncingLabel->setText(text("Syncing"));
  mYourQueueLabel->setText(text("QueuePodTitle"));
  mSoftwareVersionLabel->setText(text("Version"));
  mSyncHelpButton->setText(text("HowToSync"));
  mSyncToUpdateLabel->setText(text("SyncToInstall"));
  mInstallingLabel->setText(text("Installing"));
  state().setLastUpdateCheckLabel(mUpdateCheckHelper->formattedLastCheckTime());

  const bool kinexa = mDevice && mDevice->isSupportedByKinexa();
  state().setDeviceHasKinexaAccount(mDevice && mOAuth.deviceHasKinexaAccount(mDevice->unitID()));
  mSyncButton->setText(text("SyncButton"));
  state().setSyncButtonHidden(!(kinexa && state().deviceHasKinexaAccount() && !capabilities.isAntActivityTracker()));

  state().setManageMapsButtonText(text("TabMaps"));
  state().setManageMapsButtonHidden(
      !(mDevice && capabilities.supportsOptionalMaps(*mDevice) && !capabilities.isAntActivityTracker()));
  state().setMapDetailsHidden(false);

  if (!kinexa) setTitleHeight(0);
  mTitleHeightVisibleConstraint = mTitleHeight;

  const bool golf = capabilities.supportsFennickUpdates();
  state().setMapVersionLabelText(text(golf ? "CoursesLabel" : "MapLabel"));
  state().setMapOptionsButtonText(text(golf ? "CoursesOptions" : "MapOptions"));
  state().setDetailsButtonText(text("ViewDetails"));

  const QString model = mDevice ? mDevice->model() : QString();
  mHelpSyncText->setText(format(
      capabilities.marketSegment() == kMarketSegmentTrunnelmove ? "HowToSyncBodyCrown" : "HowToSyncBody", model));
  state().setRefreshOnFailureText(text("RefreshToCheckForUpdates"));

  for (auto* label : std::as_const(mBatteryStatusLabels)) label->setText(text("BatteryLow"));
  mLowBatteryButton->setText(text("LearnHow"));
  updateBatteryStatus(false);
  emit lastKinexaSyncDateChanged();
}

void QueuePodViewController::setTitleHeight(int height) {
  mTitleHeight = height;
  mTitleRow->setMinimumHeight(height);
  mTitleRow->setMaximumHeight(height > 0 ? QWIDGETSIZE_MAX : 0);
  mTitleRow->setVisible(height > 0);
}

void QueuePodViewController::setWorldWideOptions(bool hidden) {
  state().setWorldWideChangeRegionHidden(hidden);
  mWorldWideOptionsTop = hidden ? 0 : 8;
  mWorldWideOptionsHeight = hidden ? 0 : 12;
  for (auto* view : std::as_const(mWorldWideOptionViews)) view->setContentsMargins(0, mWorldWideOptionsTop, 0, 0);
}

QString QueuePodViewController::selectedTabIdentifier() const { return mTabPages.key(mTabs->currentWidget()); }

void QueuePodViewController::selectTab(const QString& identifier) {
  if (QWidget* page = mTabPages.value(identifier)) mTabs->setCurrentWidget(page);
}

void QueuePodViewController::selectUpdatesTab() { selectTab(QString::fromLatin1(kQueuePodTabUpdates)); }

QString QueuePodViewController::currentContentViewName() const {
  return mContentViews.key(mContainerView->currentWidget());
}

void QueuePodViewController::showContentView(const QString& name) {
  QWidget* view = mContentViews.value(name);
  if (!view || mContainerView->currentWidget() == view) return;
  mContainerView->setCurrentWidget(view);
}
