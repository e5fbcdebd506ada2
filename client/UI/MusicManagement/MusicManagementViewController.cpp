#include "client/UI/MusicManagement/MusicManagementViewController.h"

#include "client/UI/MusicManagement/AlbumModel.h"
#include "client/UI/MusicManagement/ArtistModel.h"
#include "client/UI/MusicManagement/AudiobookModel.h"
#include "client/UI/MusicManagement/DeviceMusicStorageViewController.h"
#include "client/UI/MusicManagement/GenreModel.h"
#include "client/UI/MusicManagement/Library/DeviceMediaManager.h"
#include "client/UI/MusicManagement/Library/LibraryMediaHelper.h"
#include "client/UI/MusicManagement/MediaPlayer.h"
#include "client/UI/MusicManagement/MusicManagementHelpWindowController.h"
#include "client/UI/MusicManagement/PlaylistModel.h"
#include "client/UI/MusicManagement/PodcastModel.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/Doors/MusicDoors.h"
#include "client/UI/Shared/HelpWindowController.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PageKinds.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/UsageTelemetry.h"
#include "client/UI/Widgets/AccessibleRoles.h"
#include "client/UI/Widgets/DefaultButton.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/ModalWindowController.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/UI/Widgets/RefreshSpinner.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kTelemetryLoadMusic = 6;
constexpr int kHelpMusicTopic = 9;

qint64 checkState(const QCheckBox* box) {
  switch (box->checkState()) {
    case Qt::Checked: return kSelectedStateOn;
    case Qt::PartiallyChecked: return kSelectedStateMixed;
    default: return kSelectedStateOff;
  }
}

Qt::CheckState qtState(qint64 state) {
  return state == kSelectedStateMixed ? Qt::PartiallyChecked
                                      : (state == kSelectedStateOn ? Qt::Checked : Qt::Unchecked);
}

template <class T>
QList<MediaModelPtr> asModels(const QList<std::shared_ptr<T>>& list) {
  QList<MediaModelPtr> out;
  out.reserve(list.size());
  for (const auto& item : list) out << item;
  return out;
}

// The one pool that reads the computer's library: one reading at a time.
QThreadPool& libraryPool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(1);
    return p;
  }();
  return *pool;
}

QWidget* solidView(const QColor& colour, QWidget* parent) {
  auto* view = new ColorView(parent);
  view->setBackgroundColor(colour);
  return view;
}

}  // namespace

// Page

MusicManagementViewController::MusicManagementViewController(std::shared_ptr<const ClientDevice> device,
                                                             ServiceClient& client, OAuthUtil& oauthUtil,
                                                             NavigationController* navigationController,
                                                             BannerBar* notificationCenter,
                                                             std::shared_ptr<MusicLibrarySource> librarySource,
                                                             QWidget* parent)
    : QWidget(parent),
      mDevice(std::move(device)),
      mClient(client),
      mOAuthUtil(oauthUtil),
      mNavController(navigationController),
      mNotificationCenter(notificationCenter),
      mListening(client, std::make_shared<PageListener>(this)),
      mLocalMediaTableViewDelegate(new LocalMediaTableViewDelegate(this)),
      mDeviceMediaTableViewDelegate(new DeviceMediaTableViewDelegate(this)),
      mOutlineViewDelegate(new MusicManagementOutlineViewDelegate(this, nullptr, this)),
      mLocalizedGreenCheckToolTip(text("OnDevice")) {
  setObjectName(QString::fromLatin1(kMusicManagementPage));
  const quint32 unit = mDevice ? mDevice->unitID() : 0;
  const QStringList types = mDevice ? mDevice->supportedMediaFileTypes().value_or(QStringList()) : QStringList();
  if (!librarySource) librarySource = defaultMusicLibrarySource();
  mLibraryBackendName = librarySource ? librarySource->backendName() : QString();
  mITunesHelper = std::make_shared<LibraryMediaHelper>(types, librarySource);
  mDeviceMediaManager = std::make_unique<DeviceMediaManager>(unit, mClient);
  mComboBoxItems = {text("Name"), text("Artist"), text("Album"), text("Genre"), text("Time")};
  mMusicStorageVC = new DeviceMusicStorageViewController(mDevice, mClient, this);
  mMusicAppsViewController =
      doors::open<doors::MusicAppsPage>(PageContext{mNavController, mNotificationCenter}, {.unitId = unit});
  if (mMusicAppsViewController) mMusicAppsViewController->setParent(this);
  buildViews();
  // Its lists (the two of categories, the songs) are read by a screen reader as focused only
  // while they have the focus.
  for (QAbstractItemView* list : findChildren<QAbstractItemView*>())
    if (list->window() == window()) accessible_roles::currentRowFollowsFocus(list);
  connect(mOutlineViewDelegate, &MusicManagementOutlineViewDelegate::itemChecked, this,
          &MusicManagementViewController::itemChecked);
  mListening.start();
}

MusicManagementViewController::~MusicManagementViewController() {
  mListening.stop();
  libraryPool().waitForDone();
}

void MusicManagementViewController::buildViews() {
  const Colors& colors = Colors::sharedInstance();
  const PageTabs tabs = makePageTabs(this, 6);
  mTabControl = tabs.tabControl;
  mTabView = tabs.tabView;
  connect(mTabControl, &QTabBar::tabBarClicked, this, &MusicManagementViewController::tabControlClicked);

  mMyMusicView = new QWidget(this);
  mMyMusicView->setObjectName(QStringLiteral("myMusicView"));
  auto* columns = new QHBoxLayout(mMyMusicView);
  constexpr QMargins kColumns{12, 4, 12, 12};
  columns->setContentsMargins(kColumns);
  columns->setSpacing(12);

  // Left: the two category lists, scrolled when the window is too short for them, and below
  // them the gauge, always in full.
  auto* leftColumn = new QVBoxLayout;
  leftColumn->setContentsMargins(0, 0, 0, 0);
  leftColumn->setSpacing(8);
  auto* leftScroll = new QScrollArea(mMyMusicView);
  leftScroll->setObjectName(QStringLiteral("categoryScrollView"));
  scrollsItsControls(leftScroll);
  leftScroll->setFrameShape(QFrame::NoFrame);
  leftScroll->setWidgetResizable(true);
  leftScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* leftPane = new QWidget(leftScroll);
  leftPane->setObjectName(QStringLiteral("categoryPane"));
  auto* left = new QVBoxLayout(leftPane);
  left->setContentsMargins(0, 0, 0, 0);
  left->setSpacing(8);
  mLocalMediaTableView = new MediaCategoryTableView(leftPane);
  mLocalMediaTableView->setObjectName(QStringLiteral("localMediaTableView"));
  mDeviceMediaTableView = new MediaCategoryTableView(leftPane);
  mDeviceMediaTableView->setObjectName(QStringLiteral("deviceMediaTableView"));
  for (auto* table : {mLocalMediaTableView, mDeviceMediaTableView}) table->setFixedWidth(210);
  connect(mLocalMediaTableView, &MediaCategoryTableView::rowClicked, this,
          &MusicManagementViewController::localMediaTableClicked);
  connect(mDeviceMediaTableView, &MediaCategoryTableView::rowClicked, this,
          &MusicManagementViewController::deviceMediaTableClicked);
  mCapacityBarContainerView = new QWidget(mMyMusicView);
  mCapacityBarContainerView->setObjectName(QStringLiteral("capacityBarContainerView"));
  mCapacityBarContainerView->setFixedWidth(210);
  left->addWidget(mLocalMediaTableView);
  left->addWidget(mDeviceMediaTableView);
  left->addStretch(1);
  leftScroll->setWidget(leftPane);
  // As wide as the lists, and the scroll bar beside them when it shows.
  leftScroll->setFixedWidth(210 + leftScroll->verticalScrollBar()->sizeHint().width());
  // A pane made shorter (a banner above the page) keeps the chosen row in sight.
  mCategoryScrollView = leftScroll;
  connect(leftScroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
          &MusicManagementViewController::keepChosenCategoryInSight);
  leftColumn->addWidget(leftScroll, 1);
  leftColumn->addWidget(mCapacityBarContainerView, 0, Qt::AlignLeft);
  columns->addLayout(leftColumn);

  // Right: header, content, the bar of buttons.
  auto* right = new QVBoxLayout;
  right->setSpacing(0);
  mContentTableHeaderContainerView = new QStackedWidget(mMyMusicView);
  mContentTableHeaderContainerView->setObjectName(QStringLiteral("contentTableHeaderContainerView"));
  mContentTableHeaderContainerView->setFixedHeight(40);
  mBlankHeaderView = solidView(colors.lightGrey, mContentTableHeaderContainerView);
  mBlankHeaderView->setObjectName(QStringLiteral("blankHeaderView"));

  auto makeSort = [&](QWidget* parent, const char* name) {
    auto* sort = new QPushButton(text("Sort"), parent);
    sort->setObjectName(QString::fromLatin1(name));
    sort->setCheckable(true);
    // A button that stays pressed while the order is descending, not a check box.
    accessible_roles::setRole(sort, QAccessible::Button);
    connect(sort, &QPushButton::clicked, this, [this] { sortButtonClicked(); });
    return sort;
  };
  auto makeSearch = [&](QWidget* parent, const char* name) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setClearButtonEnabled(true);
    field->setAccessibleName(text("SearchFieldName"));
    field->setFixedWidth(180);
    connect(field, &QLineEdit::textChanged, this, [this, field] { searchInputChanged(field); });
    return field;
  };
  auto makeCheck = [&](QWidget* parent, const char* name) {
    auto* box = new QCheckBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setTristate(true);
    box->setAccessibleName(text("MenuItemSelectAll"));
    connect(box, &QCheckBox::clicked, this, [this, box] { headerCheckboxClicked(box); });
    return box;
  };
  mBasicHeaderView = solidView(colors.lightGrey, mContentTableHeaderContainerView);
  mBasicHeaderView->setObjectName(QStringLiteral("basicHeaderView"));
  constexpr QMargins kHeaderRow{10, 4, 10, 4};
  {
    auto* row = new QHBoxLayout(mBasicHeaderView);
    row->setContentsMargins(kHeaderRow);
    mBasicHeaderViewCheckbox = makeCheck(mBasicHeaderView, "basicHeaderViewCheckbox");
    mBasicHeaderTitle = new QLabel(mBasicHeaderView);
    mBasicHeaderTitle->setObjectName(QStringLiteral("basicHeaderTitle"));
    setBoldFont(mBasicHeaderTitle);
    mBasicHeaderViewSortButton = makeSort(mBasicHeaderView, "basicHeaderViewSortButton");
    mBasicHeaderViewSearchField = makeSearch(mBasicHeaderView, "basicHeaderViewSearchField");
    row->addWidget(mBasicHeaderViewCheckbox);
    row->addWidget(mBasicHeaderTitle);
    row->addStretch(1);
    row->addWidget(mBasicHeaderViewSearchField);
    row->addWidget(mBasicHeaderViewSortButton);
  }
  mSearchHeaderView = solidView(colors.lightGrey, mContentTableHeaderContainerView);
  mSearchHeaderView->setObjectName(QStringLiteral("searchHeaderView"));
  {
    auto* row = new QHBoxLayout(mSearchHeaderView);
    row->setContentsMargins(kHeaderRow);
    mSearchHeaderViewCheckbox = makeCheck(mSearchHeaderView, "searchHeaderViewCheckbox");
    mSearchHeaderViewPopUpButton = new QComboBox(mSearchHeaderView);
    mSearchHeaderViewPopUpButton->setObjectName(QStringLiteral("searchHeaderViewPopUpButton"));
    mSearchHeaderViewPopUpButton->addItems(mComboBoxItems);
    mSearchHeaderViewPopUpButton->setAccessibleName(text("Sort"));
    connect(mSearchHeaderViewPopUpButton, &QComboBox::activated, this,
            &MusicManagementViewController::searchHeaderSortMethodChanged);
    mSearchHeaderViewSearchField = makeSearch(mSearchHeaderView, "searchHeaderViewSearchField");
    mSearchHeaderViewSortButton = makeSort(mSearchHeaderView, "searchHeaderViewSortButton");
    row->addWidget(mSearchHeaderViewCheckbox);
    row->addWidget(mSearchHeaderViewPopUpButton);
    row->addStretch(1);
    row->addWidget(mSearchHeaderViewSearchField);
    row->addWidget(mSearchHeaderViewSortButton);
  }
  for (QWidget* header : {mBlankHeaderView, mBasicHeaderView, mSearchHeaderView})
    mContentTableHeaderContainerView->addWidget(header);

  mContentContainerView = new QWidget(mMyMusicView);
  mContentContainerView->setObjectName(QStringLiteral("contentContainerView"));
  auto* contentLayout = new QVBoxLayout(mContentContainerView);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  mPopulatedContentContainerView = new QStackedWidget(mContentContainerView);
  mPopulatedContentContainerView->setObjectName(QStringLiteral("populatedContentContainerView"));
  contentLayout->addWidget(mPopulatedContentContainerView);
  mOutlineView = new MusicManagementOutlineView(mPopulatedContentContainerView);
  mOutlineView->setModel(mOutlineViewDelegate);
  // The list is named by the title above it (the category it shows).
  mBasicHeaderTitle->setBuddy(mOutlineView);
  connect(mOutlineView->cellDelegate(), &MusicManagementCellDelegate::rowClicked, this,
          &MusicManagementViewController::outlineViewClicked);
  mEmptyContentView = solidView(colors.background, mPopulatedContentContainerView);
  mEmptyContentView->setObjectName(QStringLiteral("emptyContentView"));
  {
    auto* empty = new QVBoxLayout(mEmptyContentView);
    constexpr QMargins kEmptyColumn{40, 40, 40, 40};
    empty->setContentsMargins(kEmptyColumn);
    empty->addStretch(1);
    mEmptyContentViewTitle = new QLabel(mEmptyContentView);
    mEmptyContentViewTitle->setObjectName(QStringLiteral("emptyContentViewTitle"));
    setBoldFont(mEmptyContentViewTitle, title_level::kSection);
    mEmptyContentViewDescription = new QLabel(mEmptyContentView);
    mEmptyContentViewDescription->setObjectName(QStringLiteral("emptyContentViewDescription"));
    mEmptyContentViewDescription->setWordWrap(true);
    mEmptyContentViewDescription->setAlignment(Qt::AlignHCenter);
    mEmptyContentViewLinkButton = new LinkButton(QString(), mEmptyContentView);
    mEmptyContentViewLinkButton->setObjectName(QStringLiteral("emptyContentViewLinkButton"));
    connect(mEmptyContentViewLinkButton, &QPushButton::clicked, this,
            &MusicManagementViewController::openiTunesClicked);
    empty->addWidget(mEmptyContentViewTitle, 0, Qt::AlignHCenter);
    empty->addWidget(mEmptyContentViewDescription);
    empty->addWidget(mEmptyContentViewLinkButton, 0, Qt::AlignHCenter);
    empty->addStretch(2);
  }
  mPopulatedContentContainerView->addWidget(mOutlineView);
  mPopulatedContentContainerView->addWidget(mEmptyContentView);

  // The overlay while loading: it covers the content and takes its clicks.
  // Of the desktop's window colour, so the page under it and the words on it read on a dark
  // palette as on a light one.
  QColor veil = QApplication::palette().color(QPalette::Window);
  veil.setAlpha(210);
  mReloadingLibraryView = solidView(veil, mContentContainerView);
  mReloadingLibraryView->setObjectName(QStringLiteral("reloadingLibraryView"));
  mReloadingLibraryView->setAttribute(Qt::WA_NoMousePropagation);
  {
    auto* overlay = new QVBoxLayout(mReloadingLibraryView);
    overlay->addStretch(1);
    mLoadingMusicViewSpinner = new RefreshSpinner(mReloadingLibraryView);
    mLoadingMusicViewSpinner->setObjectName(QStringLiteral("loadingMusicViewSpinner"));
    mUpdatingLabel = new QLabel(mReloadingLibraryView);
    mUpdatingLabel->setObjectName(QStringLiteral("updatingLabel"));
    overlay->addWidget(mLoadingMusicViewSpinner, 0, Qt::AlignHCenter);
    overlay->addWidget(mUpdatingLabel, 0, Qt::AlignHCenter);
    overlay->addStretch(1);
  }
  mReloadingLibraryView->hide();

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(margin_set::kGapAbove);
  bar->setSpacing(8);
  mTotalDuration = new QLabel(mMyMusicView);
  mTotalDuration->setObjectName(QStringLiteral("totalDuration"));
  mReloadSpinnerButton = new QPushButton(text("RefreshLibrary"), mMyMusicView);
  mReloadSpinnerButton->setObjectName(QStringLiteral("reloadSpinnerButton"));
  connect(mReloadSpinnerButton, &QPushButton::clicked, this,
          &MusicManagementViewController::reloadLibraryButtonClicked);
  mHelpButton = new QPushButton(text("MusicHelpButton"), mMyMusicView);
  mHelpButton->setObjectName(QStringLiteral("helpButton"));
  mHelpButton->setToolTip(text("MusicHelpTitle"));
  connect(mHelpButton, &QPushButton::clicked, this, &MusicManagementViewController::helpButtonClicked);
  mDeviceInteractionButton = new QPushButton(text("SendToDevice"), mMyMusicView);
  mDeviceInteractionButton->setObjectName(QStringLiteral("deviceInteractionButton"));
  default_button::set(this, mDeviceInteractionButton);
  connect(mDeviceInteractionButton, &QPushButton::clicked, this,
          &MusicManagementViewController::deviceInteractionButtonClicked);
  bar->addWidget(mHelpButton);
  bar->addWidget(mReloadSpinnerButton);
  bar->addStretch(1);
  bar->addWidget(mTotalDuration);
  bar->addWidget(mDeviceInteractionButton);

  right->addWidget(mContentTableHeaderContainerView);
  right->addWidget(mContentContainerView, 1);
  right->addLayout(bar);
  columns->addLayout(right, 1);
}

// Set-up

void MusicManagementViewController::setupTabs() {
  while (mTabControl->count() > 0) mTabControl->removeTab(0);
  while (mTabView->count() > 0) mTabView->removeWidget(mTabView->widget(0));
  mTabControl->addTab(text("MyMusic"));
  mTabView->addWidget(mMyMusicView);
  if (mMusicAppsViewController) {
    mTabControl->addTab(text("MusicApps"));
    mTabView->addWidget(mMusicAppsViewController);
  }
}

void MusicManagementViewController::initCategoryItems() {
  QList<MediaCategoryItemPtr> categories;
  for (quint64 type = kMediaCategoryPlaylists; type <= kMediaCategoryAudiobooks; ++type)
    categories << MediaCategoryItem::initWithType(type);
  mLocalMediaTableViewItems =
      QList<MediaCategoryItemPtr>{MediaCategoryItem::initWithTitle(text("LocalLibraryTitle"), 0)} + categories;
  mDeviceMediaTableViewItems =
      QList<MediaCategoryItemPtr>{MediaCategoryItem::initWithTitle(mDevice ? mDevice->name() : QString(), 0)} +
      categories;
  mLocalMediaTableViewDelegate->setItems(mLocalMediaTableViewItems);
  mDeviceMediaTableViewDelegate->setItems(mDeviceMediaTableViewItems);
  mContentTableHeaderContainerView->setCurrentWidget(mBasicHeaderView);
}

void MusicManagementViewController::viewWillAppear(bool) {
  // The page hears its device from each show to each hide.
  mListening.start();
  mUpdatingLabel->setText(text("LoadingMusicShort"));
  showLoadingView();
  setupTabs();
  initCategoryItems();
  mDeviceInteractionButton->setEnabled(false);
  mLocalMediaTableView->setModel(mLocalMediaTableViewDelegate);
  mDeviceMediaTableView->setModel(mDeviceMediaTableViewDelegate);
  mLocalMediaTableView->setAccessibleName(text("MyMusic"));
  mDeviceMediaTableView->setAccessibleName(mDevice ? mDevice->name() : QString());
  setAndPinSubview(mCapacityBarContainerView, mMusicStorageVC);
  mMusicStorageVC->viewWillAppear();
  mTabControl->setCurrentIndex(0);
  mTabView->setCurrentIndex(0);
  mSelectedSegmentIndex = 0;
}

void MusicManagementViewController::viewDidAppear(bool) {
  mBasicHeaderViewSortButton->setText(text("Sort"));
  mSearchHeaderViewSortButton->setText(text("Sort"));
  setEmptyContentViewLinkButtonString(kMediaCategoryPlaylists);
  mReloadSpinnerButton->setToolTip(text("RefreshLibrary"));
  mTotalDuration->hide();
  mPopulatedContentContainerView->setCurrentWidget(mEmptyContentView);
  mIsAscendingOrder = true;
  mLastSelectedLocalMediaRow = 1;
  mLastSelectedDeviceMediaRow = -1;
  mLocalMediaTableView->selectRow(1);
  selectMediaRow(1, std::nullopt);
  showLoadingView();
  loadMedia();
}

void MusicManagementViewController::viewWillDisappear(bool) {
  mListening.stop();
  mMusicStorageVC->viewWillDisappear();
}

// Loading

QVariantMap MusicManagementViewController::telemetryDevice() const {
  return {{QStringLiteral("unitId"), mDevice ? mDevice->unitID() : 0},
          {QStringLiteral("model"), mDevice ? mDevice->model() : QString()},
          {QStringLiteral("softwareVersion"), mDevice ? mDevice->formattedSoftwareVersion() : QString()}};
}

void MusicManagementViewController::loadMedia() {
  mIsLoadingMedia = true;
  const quint64 generation = ++mLoadGeneration;
  QVariantMap properties = telemetryDevice();
  properties.insert(QStringLiteral("musicSource"), mLibraryBackendName);
  UsageTelemetry::shared().trackEvent(kTelemetryLoadMusic, properties);
  mDeviceMediaManager->readDeviceMedia(
      [this, generation, guard = QPointer<MusicManagementViewController>(this)](std::optional<Error>) {
        if (!guard || generation != mLoadGeneration) return;
        showLoadingView();
        const QSet<qint64> media = mDeviceMediaManager->deviceMediaHashSet();
        const QSet<qint64> playlists = mDeviceMediaManager->devicePlaylistHashSet();
        // The computer's library is read into a helper of its own, off this thread, and takes the
        // place of the shown one only here, when it is complete.
        auto fresh = std::make_shared<LibraryMediaHelper>(*mITunesHelper);
        libraryPool().start([this, generation, fresh, media, playlists] {
          Error error;
          if (!fresh->reloadLibraryWithDeviceMediaHashSet(
                  media, playlists, [] {}, &error))
            DLOG_WARN("MusicManagementViewController - the music library cannot be read: {}",
                      error.message().toStdString());
          // The page waits for this reading before it goes, so it is there to be told.
          QMetaObject::invokeMethod(
              this,
              [this, generation, fresh] {
                if (generation != mLoadGeneration) return;
                mITunesHelper = fresh;
                loadMediaComplete();
                announceUnreadableFiles(fresh->unreadableFiles());
                const qint64 state = mOutlineViewDelegate->aggregateSelectedState();
                setHeaderCheckboxes(state);
                mDeviceInteractionButton->setEnabled(state != kSelectedStateOff);
                emit mediaLoaded();
              },
              Qt::QueuedConnection);
        });
      });
}

void MusicManagementViewController::loadMediaComplete() {
  mReloadSpinnerButton->setEnabled(true);
  clearMediaContentHeaderCheckbox();
  mLoadingMusicViewSpinner->stopAnimation();
  mReloadingLibraryView->hide();
  reloadMediaContentView();
  hideLoadingView();
  loadAlbumArtInBackground();
  mIsLoadingMedia = false;
}

void MusicManagementViewController::showLoadingView() {
  mReloadSpinnerButton->setEnabled(false);
  mDeviceInteractionButton->setEnabled(false);
  mLoadingMusicViewSpinner->startAnimation();
  mReloadingLibraryView->setGeometry(mContentContainerView->rect());
  mReloadingLibraryView->show();
  mReloadingLibraryView->raise();
}

void MusicManagementViewController::hideLoadingView() {
  mReloadSpinnerButton->setEnabled(mIsLocalMediaTableSelected);
  mLoadingMusicViewSpinner->stopAnimation();
  mReloadingLibraryView->hide();
}

// Choosing a side and category

bool MusicManagementViewController::deviceTableHasSelectedRow() const {
  return mDeviceMediaTableView && mDeviceMediaTableView->selectedRow() >= 0 && mLastSelectedDeviceMediaRow > 0;
}

void MusicManagementViewController::localMediaTableClicked() {
  const int row = mLocalMediaTableView->selectedRow();
  if (row == mLastSelectedLocalMediaRow || row <= 0) {
    // The title row and the chosen row change nothing; the list keeps showing the chosen side.
    if (mLastSelectedLocalMediaRow > 0) mLocalMediaTableView->selectRow(mLastSelectedLocalMediaRow);
    else mLocalMediaTableView->deselectAll();
    return;
  }
  if (!mIsLoadingMedia) mReloadSpinnerButton->setEnabled(true);
  shouldLeavePage([this](bool leave) {
    if (leave) {
      resetTableViewWithSelectedMediaRow(mLocalMediaTableView, std::nullopt);
    } else if (mLastSelectedLocalMediaRow > 0) {
      mLocalMediaTableView->selectRow(mLastSelectedLocalMediaRow);
    } else {
      mLocalMediaTableView->deselectAll();
    }
  });
}

void MusicManagementViewController::deviceMediaTableClicked() {
  const int row = mDeviceMediaTableView->selectedRow();
  const auto restore = [this] {
    if (mLastSelectedDeviceMediaRow > 0) mDeviceMediaTableView->selectRow(mLastSelectedDeviceMediaRow);
    else mDeviceMediaTableView->deselectAll();
  };
  if (row <= 0 || row == mLastSelectedDeviceMediaRow) {
    restore();
    return;
  }
  ConnectDeviceWindowController::showModalForDevice(
      mDevice ? mDevice->unitID() : 0, mClient, this, [this, restore](int answer) {
        if (answer != ConnectDeviceWindowController::kConnected) return restore();
        mReloadSpinnerButton->setEnabled(false);
        shouldLeavePage([this, restore](bool leave) {
          if (leave) resetTableViewWithSelectedMediaRow(mDeviceMediaTableView, std::nullopt);
          else restore();
        });
      });
}

void MusicManagementViewController::resetTableViewWithSelectedMediaRow(MediaCategoryTableView* table,
                                                                       std::optional<int> selection) {
  for (QLineEdit* field : {mBasicHeaderViewSearchField, mSearchHeaderViewSearchField}) {
    const QSignalBlocker block(field);
    field->clear();
  }
  const bool local = table == mLocalMediaTableView;
  const int row = selection ? *selection : table->selectedRow();
  const int last = local ? mLastSelectedLocalMediaRow : mLastSelectedDeviceMediaRow;
  if (row < 1 || row == last) return;
  if (row < mLocalMediaTableViewItems.size())
    setEmptyContentViewLinkButtonString(mLocalMediaTableViewItems.at(row)->type());
  QString title;
  if (local) {
    mDeviceMediaTableView->deselectAll();
    mLastSelectedDeviceMediaRow = -1;
    selectMediaRow(row, true);
    mLastSelectedLocalMediaRow = row;
    setCheckboxHiddenState();
    title = text("SendToDevice");
  } else {
    mLocalMediaTableView->deselectAll();
    mLastSelectedLocalMediaRow = -1;
    mLastSelectedDeviceMediaRow = row;
    selectMediaRow(row, false);
    title = text("RemoveFromDevice");
  }
  clearMediaContentHeaderCheckbox();
  mDeviceInteractionButton->setText(title);
}

void MusicManagementViewController::selectMediaRow(int row, std::optional<bool> useLocalTableView) {
  mIsLocalMediaTableSelected = useLocalTableView ? *useLocalTableView : mLocalMediaTableView->selectedRow() >= 0;
  MediaCategoryTableViewDelegate* active =
      mIsLocalMediaTableSelected ? static_cast<MediaCategoryTableViewDelegate*>(mLocalMediaTableViewDelegate)
                                 : mDeviceMediaTableViewDelegate;
  MediaCategoryTableViewDelegate* other =
      mIsLocalMediaTableSelected ? static_cast<MediaCategoryTableViewDelegate*>(mDeviceMediaTableViewDelegate)
                                 : mLocalMediaTableViewDelegate;
  other->setChosenRow(-1);
  if (active->items().size() >= 2 && row >= 1 && row < active->items().size()) {
    active->setChosenRow(row);
    mSelectedItemType = active->items().at(row)->type();
    reloadMediaContentView();
    keepChosenCategoryInSight();
  }
}

void MusicManagementViewController::keepChosenCategoryInSight() {
  MediaCategoryTableView* table = mIsLocalMediaTableSelected ? mLocalMediaTableView : mDeviceMediaTableView;
  const MediaCategoryTableViewDelegate* rows =
      mIsLocalMediaTableSelected ? static_cast<MediaCategoryTableViewDelegate*>(mLocalMediaTableViewDelegate)
                                 : mDeviceMediaTableViewDelegate;
  if (!mCategoryScrollView || !table || !rows || rows->chosenRow() < 1 || !table->model()) return;
  const QRect row = table->visualRect(table->model()->index(rows->chosenRow(), 0));
  if (!row.isValid()) return;
  const QPoint centre = table->mapTo(mCategoryScrollView->widget(), row.center());
  mCategoryScrollView->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + 1);
}

QList<MediaModelPtr> MusicManagementViewController::getMediaContentItemsForType(quint64 type) const {
  QList<MediaModelPtr> items;
  QString key;
  const bool local = mIsLocalMediaTableSelected;
  switch (type) {
    case kMediaCategoryPlaylists:
      items = local ? asModels(mITunesHelper->playlists()) : asModels(mDeviceMediaManager->getPlaylists());
      key = QStringLiteral("name");
      break;
    case kMediaCategoryArtists:
      items = local ? asModels(mITunesHelper->artists()) : asModels(mDeviceMediaManager->getArtists());
      key = QStringLiteral("name");
      break;
    case kMediaCategoryAlbums:
      items = local ? asModels(mITunesHelper->albums()) : asModels(mDeviceMediaManager->getAlbums());
      key = QStringLiteral("name");
      break;
    case kMediaCategorySongs:
      items = local ? asModels(mITunesHelper->songs()) : asModels(mDeviceMediaManager->getSongs());
      key = QStringLiteral("name");
      break;
    case kMediaCategoryGenres:
      items = local ? asModels(mITunesHelper->genres()) : asModels(mDeviceMediaManager->getGenres());
      key = QStringLiteral("genre");
      break;
    case kMediaCategoryPodcasts:
      items = local ? asModels(mITunesHelper->podcasts()) : asModels(mDeviceMediaManager->getPodcasts());
      key = QStringLiteral("name");
      break;
    case kMediaCategoryAudiobooks:
      items = local ? asModels(mITunesHelper->audiobooks()) : asModels(mDeviceMediaManager->getAudiobooks());
      key = QStringLiteral("title");
      break;
    default: return {};
  }
  music_content::sortModels(items, {{key, mIsAscendingOrder, false}});
  return items;
}

void MusicManagementViewController::reloadMediaContentView() {
  mMediaContentTableViewItems = getMediaContentItemsForType(mSelectedItemType);
  mSearchHeaderPopUpSelectedIndex = 0;
  mSearchHeaderPopUpPriorSelectionIndex = 0;
  mSearchHeaderViewPopUpButton->setCurrentIndex(0);
  mOutlineViewDelegate->setMediaItems(mMediaContentTableViewItems, mSelectedItemType);
  if (mMediaContentTableViewItems.isEmpty()) {
    mEmptyContentViewTitle->setText(getCategoryStringFromType(mSelectedItemType));
    mEmptyContentViewDescription->setText(getEmptyDescriptionStringFromType(mSelectedItemType));
    mEmptyContentViewLinkButton->setVisible(mIsLocalMediaTableSelected);
    mContentTableHeaderContainerView->setCurrentWidget(mBlankHeaderView);
    mPopulatedContentContainerView->setCurrentWidget(mEmptyContentView);
    return;
  }
  mContentTableHeaderContainerView->setCurrentWidget(mSelectedItemType == kMediaCategorySongs ? mSearchHeaderView
                                                                                              : mBasicHeaderView);
  mBasicHeaderTitle->setText(getCategoryStringFromType(mSelectedItemType));
  // A list takes no name from its label: it is named as the title above it reads.
  mOutlineView->setAccessibleName(mBasicHeaderTitle->text());
  mOutlineView->setSortDescriptors({});
  mOutlineView->setSortDescriptors({{QStringLiteral("sortKey"), mIsAscendingOrder, true}});
  mPopulatedContentContainerView->setCurrentWidget(mOutlineView);
}

QString MusicManagementViewController::getCategoryStringFromType(quint64 type) {
  static const char* const keys[] = {"Playlists", "Artists", "Albums", "Songs", "Genres", "Podcasts", "Audiobooks"};
  if (type < 1 || type > 7) return {};
  return text(keys[type - 1]);
}

QString MusicManagementViewController::getEmptyDescriptionStringFromType(quint64 type) const {
  const char* key = nullptr;
  if (type == kMediaCategoryPlaylists)
    key = mIsLocalMediaTableSelected ? "EmptyPlaylistsDescriptionMac" : "EmptyDevicePlaylistsDescription";
  else if (type >= kMediaCategoryArtists && type <= kMediaCategoryGenres)
    key = mIsLocalMediaTableSelected ? "EmptyMusicDescriptionMac" : "EmptyDeviceMusicDescription";
  else if (type == kMediaCategoryPodcasts)
    key = mIsLocalMediaTableSelected ? "EmptyPodcastsDescriptionMac" : "EmptyDevicePodcastsDescription";
  else if (type == kMediaCategoryAudiobooks)
    key = mIsLocalMediaTableSelected ? "EmptyAudiobooksDescriptionMac" : "EmptyDeviceAudiobooksDescription";
  if (!key) return {};
  QString argument;
  if (mIsLocalMediaTableSelected) {
    argument = media_player::defaultPlayerName();
    if (argument.isEmpty()) argument = text("MusicFolderName");
  } else {
    argument = mDevice ? mDevice->model() : QString();
  }
  return fillPlaceholders(text(key), {argument});
}

void MusicManagementViewController::setEmptyContentViewLinkButtonString(quint64 type) {
  if (type < kMediaCategoryPlaylists || type > kMediaCategoryAudiobooks) return;
  QString player = media_player::defaultPlayerName();
  if (player.isEmpty()) player = text("MusicFolderName");
  mEmptyContentViewLinkButton->setText(fillPlaceholders(text("OpenMusicPlayer"), {player}));
}

void MusicManagementViewController::openiTunesClicked() {
  if (!media_player::openMediaPlayer()) DLOG_WARN("MusicManagementViewController - Failed to launch the media player.");
}

// Tabs, help, reload

void MusicManagementViewController::tabControlClicked(int index) {
  if (index < 0 || index >= mTabView->count()) return;
  const auto select = [this, index] {
    mSelectedSegmentIndex = index;
    mTabControl->setCurrentIndex(index);
    mTabView->setCurrentIndex(index);
  };
  if (mTabView->widget(index) != mMusicAppsViewController || !mMusicAppsViewController) return select();
  ConnectDeviceWindowController::showModalForDevice(
      mDevice ? mDevice->unitID() : 0, mClient, this, [this, select](int answer) {
        if (answer == ConnectDeviceWindowController::kConnected) return select();
        // The bar keeps the tab it had.
        QTimer::singleShot(0, this, [this] { mTabControl->setCurrentIndex(mSelectedSegmentIndex); });
      });
}

bool MusicManagementViewController::focusNextPrevChild(bool next) {
  // A control of the page turned off while it has the focus (Send to Device as it sends) hands
  // the focus to the page's first control, not to the window's next one (the navigation bar's
  // Home, one Return from leaving the page), also while the send's window is in front.
  const QWidget* focus = window()->focusWidget();
  if (focus && isAncestorOf(focus) && !focus->isEnabled())
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
      if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() &&
          !w->focusProxy()) {
        w->setFocus(Qt::OtherFocusReason);
        return true;
      }
  return QWidget::focusNextPrevChild(next);
}

void MusicManagementViewController::helpButtonClicked() {
  DialogRunner::shared().open(new MusicManagementHelpWindowController(this), this, [this](int result) {
    if (result == MusicManagementHelpWindowController::kReadMore) {
      DialogRunner::shared().open(new HelpWindowController(kHelpMusicTopic, &mClient, this), this);
    } else if (result == MusicManagementHelpWindowController::kReload) {
      showLoadingView();
      loadMedia();
    }
  });
}

void MusicManagementViewController::reloadLibraryButtonClicked() {
  showLoadingView();
  loadMedia();
}

bool MusicManagementViewController::mayLeavePage() {
  return mBasicHeaderViewCheckbox->checkState() == Qt::Unchecked &&
         mSearchHeaderViewCheckbox->checkState() == Qt::Unchecked;
}

void MusicManagementViewController::shouldLeavePage(std::function<void(bool)> decided) {
  if (mayLeavePage()) return decided(true);
  AlertSpec alert;
  alert.buttonKeys = {QStringLiteral("Stay"), QStringLiteral("Leave")};
  alert.messageKey =
      mIsLocalMediaTableSelected ? QStringLiteral("LeaveWithoutSending") : QStringLiteral("LeaveWithoutRemoving");
  alert.informativeKey =
      mIsLocalMediaTableSelected ? QStringLiteral("HaveNotSentSelections") : QStringLiteral("HaveNotRemovedSelections");
  DialogRunner::shared().ask(alert, this, [decided = std::move(decided)](int answer) { decided(answer == 1); });
}

void MusicManagementViewController::deviceDisconnected(const ClientDevice& device) {
  if (!mDevice || device.unitID() != mDevice->unitID()) return;
  // Nothing is removed from a device that has gone: the question about it closes.
  mRemovalQuestion.end();
  showLoadingView();
  ConnectDeviceWindowController::showModalForDevice(mDevice->unitID(), mClient, this, [this](int answer) {
    if (answer != ConnectDeviceWindowController::kConnected && mNavController) {
      mNavController->popToHome(false);
      return;
    }
    loadMedia();
  });
}

// Sorting, search, ticks

void MusicManagementViewController::sortButtonClicked() {
  mIsAscendingOrder = !mIsAscendingOrder;
  for (QPushButton* button : {mBasicHeaderViewSortButton, mSearchHeaderViewSortButton})
    button->setChecked(!mIsAscendingOrder);
  if (mSelectedItemType != kMediaCategorySongs) {
    mOutlineView->setSortDescriptors({});
    mOutlineView->setSortDescriptors({{QStringLiteral("sortKey"), mIsAscendingOrder, false}});
  } else {
    sortMediaItems();
  }
}

void MusicManagementViewController::searchHeaderSortMethodChanged(int index) {
  mSearchHeaderPopUpSelectedIndex = index;
  if (mSearchHeaderPopUpSelectedIndex == mSearchHeaderPopUpPriorSelectionIndex) return;
  mSearchHeaderPopUpPriorSelectionIndex = mSearchHeaderPopUpSelectedIndex;
  sortMediaItems();
}

void MusicManagementViewController::sortMediaItems() {
  const bool up = mIsAscendingOrder;
  QList<MediaSortDescriptor> descriptors;
  switch (mSearchHeaderPopUpSelectedIndex) {
    case 0: descriptors = {{QStringLiteral("nameSortKey"), up, true}}; break;
    case 1:
      descriptors = {{QStringLiteral("artistSortKey"), up, true},
                     {QStringLiteral("albumSortKey"), up, true},
                     {QStringLiteral("trackNumber"), up, false}};
      break;
    case 2:
      descriptors = {{QStringLiteral("albumSortKey"), up, true}, {QStringLiteral("trackNumber"), up, false}};
      break;
    case 3:
      descriptors = {{QStringLiteral("genreSortKey"), up, true},
                     {QStringLiteral("artistSortKey"), up, true},
                     {QStringLiteral("albumSortKey"), up, true},
                     {QStringLiteral("trackNumber"), up, false}};
      break;
    case 4: descriptors = {{QStringLiteral("duration"), up, false}}; break;
    default: break;
  }
  mOutlineView->setSortDescriptors({});
  mOutlineView->setSortDescriptors(descriptors);
}

void MusicManagementViewController::searchInputChanged(QLineEdit* sender) {
  const QString search =
      sender == mBasicHeaderViewSearchField || sender == mSearchHeaderViewSearchField ? sender->text() : QString();
  filter(mSelectedItemType, search);
  if (mSelectedItemType == kMediaCategorySongs) sortMediaItems();
}

void MusicManagementViewController::filter(quint64 type, const QString& search) {
  if (type < kMediaCategoryPlaylists || type > kMediaCategoryAudiobooks) return;
  if (search.isEmpty()) {
    clearFilter(type);
    return;
  }
  const QString wanted = music_content::searchForm(search);
  const auto has = [&](const QString& value) { return music_content::searchForm(value).contains(wanted); };
  QList<MediaModelPtr> matching;
  for (const auto& item : mMediaContentTableViewItems) {
    bool match = false;
    switch (type) {
      case kMediaCategorySongs:
        if (const auto* song = dynamic_cast<const SongModel*>(item.get()))
          match = has(song->nameSortKey) || has(song->artistSortKey) || has(song->albumSortKey);
        break;
      case kMediaCategoryGenres:
        if (const auto* genre = dynamic_cast<const GenreModel*>(item.get())) match = has(genre->genreSortKey);
        break;
      case kMediaCategoryAudiobooks:
        if (const auto* book = dynamic_cast<const AudiobookModel*>(item.get()))
          match = has(book->titleSortKey) || has(book->authorSortKey);
        break;
      default: match = has(music_content::sortValue(*item, QStringLiteral("nameSortKey")).toString()); break;
    }
    if (match) matching << item;
  }
  mFilteredMediaContentTableViewItems = matching;
  mOutlineViewDelegate->setMediaItems(mFilteredMediaContentTableViewItems, type);
}

void MusicManagementViewController::clearFilter(quint64 type) {
  const qint64 state = mOutlineViewDelegate->aggregateSelectedState();
  setHeaderCheckboxes(state);
  mDeviceInteractionButton->setEnabled(state != kSelectedStateOff);
  mOutlineViewDelegate->setMediaItems(mMediaContentTableViewItems, type);
}

void MusicManagementViewController::setHeaderCheckboxes(qint64 state) {
  for (QCheckBox* box : {mBasicHeaderViewCheckbox, mSearchHeaderViewCheckbox}) box->setCheckState(qtState(state));
}

void MusicManagementViewController::headerCheckboxClicked(QCheckBox* box) {
  qint64 state = checkState(box);
  // A click goes from off to on and from on or mixed... to what the box now shows; mixed
  // becomes on.
  if (state == kSelectedStateMixed) state = kSelectedStateOn;
  setHeaderCheckboxes(state);
  mOutlineViewDelegate->setSelectedStateForAllItems(state);
  setSelectedInformation(state == kSelectedStateOn);
}

void MusicManagementViewController::itemChecked(MediaModelBase* model, qint64 state) {
  if (!model) return;
  model->setSelectedStateForAllItems(state);
  model->setSelectedState(state);
  const qint64 aggregate = mOutlineViewDelegate->aggregateSelectedState();
  setHeaderCheckboxes(aggregate);
  mOutlineViewDelegate->refreshRows();
  setSelectedInformation(aggregate != kSelectedStateOff);
}

void MusicManagementViewController::outlineViewClicked(const QModelIndex& index) {
  if (!index.isValid()) return;
  mOutlineView->setExpanded(index, !mOutlineView->isExpanded(index));
}

void MusicManagementViewController::clearMediaContentHeaderCheckbox() {
  setHeaderCheckboxes(kSelectedStateOff);
  mOutlineViewDelegate->setSelectedStateForAllItems(kSelectedStateOff);
  mDeviceInteractionButton->setEnabled(false);
  mMusicStorageVC->updateSelectedSize(0);
  mTotalDuration->hide();
}

void MusicManagementViewController::setCheckboxHiddenState() {
  const bool hidden = allModelsOnDevice(getMediaContentItemsForType(mSelectedItemType));
  mBasicHeaderViewCheckbox->setHidden(hidden);
  mSearchHeaderViewCheckbox->setHidden(hidden);
}

bool MusicManagementViewController::allModelsOnDevice(const QList<MediaModelPtr>& models) {
  for (const auto& model : models)
    if (model && !model->isOnDevice()) return false;
  return true;
}

QList<SongModelPtr> MusicManagementViewController::getAllNonDRMChildren(const MediaModelGroup& group,
                                                                        MediaModelSelectionOption option) {
  QList<SongModelPtr> songs;
  for (const auto& song : group.getChildren(option))
    if (song && !song->isDRMProtected) songs << song;
  return songs;
}

void MusicManagementViewController::setSelectedInformation(bool enable) {
  QList<SongModelPtr> songs;
  QSet<const SongModel*> seen;
  const auto add = [&](const SongModelPtr& song) {
    if (song && !seen.contains(song.get())) {
      seen.insert(song.get());
      songs << song;
    }
  };
  for (const auto& item : mMediaContentTableViewItems) {
    if (const auto* group = dynamic_cast<const MediaModelGroup*>(item.get())) {
      for (const auto& song : getAllNonDRMChildren(*group, MediaModelSelectionOption::selected)) add(song);
    } else if (mSelectedItemType == kMediaCategorySongs) {
      const auto song = std::dynamic_pointer_cast<SongModel>(item);
      if (song && !song->isDRMProtected) add(song);
    }
  }
  quint64 size = 0, duration = 0;
  int counted = 0;
  for (const auto& song : songs) {
    if (song->selectedState() != kSelectedStateOn || song->isOnDevice()) continue;
    if (song->iTunesMediaItem) size += song->iTunesMediaItem->fileSize;
    duration += song->duration;
    ++counted;
  }
  if (counted > 0 && mIsLocalMediaTableSelected) {
    mTotalDuration->setText(fillPlaceholders(
        text("TotalDuration"), {MusicManagementOutlineViewDelegate::getFormattedDurationString(duration)}));
    mTotalDuration->show();
  } else {
    mTotalDuration->hide();
  }
  mMusicStorageVC->updateSelectedSize(size);
  mDeviceInteractionButton->setEnabled(enable && !mMusicStorageVC->overStorageLimit());
  hideLoadingView();
}

QWidget* MusicManagementViewController::contentTableHeaderShown() const {
  return mContentTableHeaderContainerView->currentWidget();
}

QWidget* MusicManagementViewController::populatedContentShown() const {
  return mPopulatedContentContainerView->currentWidget();
}
