#pragma once
// The music page of one device: the computer's music library beside the device's media, seven
// categories on each side, an outline of the chosen side's items of one category, a storage
// gauge, and one button that sends the ticked computer items to the device or removes the
// ticked device items from it. A second tab holds the device's music apps.
//
// Everything runs on the main thread; the two libraries are read on the thread pool and hand
// their end back here. Modal windows go through the dialog runner and hold no lock: IPC
// callbacks keep arriving while one runs.
//
// Opened through its door (doors::MusicManagementPage, with the unit id).

#include "client/IPC/PageListener.h"
#include "client/UI/MusicManagement/MediaCategoryItem.h"
#include "client/UI/MusicManagement/MusicManagementOutlineView.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/DialogRunner.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/device/ClientDevice.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class BannerBar;
class DeviceMediaManager;
class DeviceMusicStorageViewController;
class LibraryMediaHelper;
class LinkButton;
class NavigationController;
class OAuthUtil;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class RefreshSpinner;
class MusicLibrarySource;

inline constexpr char kMusicManagementPage[] = "MusicManagementViewController";
inline constexpr char kMusicAppsPage[] = "MusicAppsViewController";

class MusicManagementViewController : public QWidget,
                                      public PageStackViewController,
                                      public ipc::DeviceCallbacks,
                                      public MusicOutlineOwner,
                                      public LeaveGuard,
                                      public ShowsBackButton {
  Q_OBJECT

 public:
  // `librarySource` null: the one the settings choose.
  MusicManagementViewController(std::shared_ptr<const ClientDevice> device, ServiceClient& client, OAuthUtil& oauthUtil,
                                NavigationController* navigationController, BannerBar* notificationCenter,
                                std::shared_ptr<MusicLibrarySource> librarySource = nullptr, QWidget* parent = nullptr);
  ~MusicManagementViewController() override;

  bool showBackButton() const override { return true; }
  bool mayLeavePage() override;
  void shouldLeavePage(std::function<void(bool)> decided) override;

  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void deviceDisconnected(const ClientDevice& device) override;

  // MusicOutlineOwner
  bool deviceTableHasSelectedRow() const override;
  QString onDeviceToolTip() const override { return mLocalizedGreenCheckToolTip; }

  // Actions.
  void localMediaTableClicked();
  void deviceMediaTableClicked();
  void outlineViewClicked(const QModelIndex& index);
  void headerCheckboxClicked(QCheckBox* box);
  void itemChecked(MediaModelBase* model, qint64 state);
  void searchInputChanged(QLineEdit* sender);
  void sortButtonClicked();
  void searchHeaderSortMethodChanged(int index);
  void tabControlClicked(int index);
  void openiTunesClicked();
  void helpButtonClicked();
  void reloadLibraryButtonClicked();
  void deviceInteractionButtonClicked();
  // The banner type of the message after a removal.
  static constexpr int kRemovedBannerType = 3;
  // The banner type of the files the library left out (behind every other banner of the device).
  static constexpr int kUnreadableBannerType = 0;

  // Loading and choosing.
  void showLoadingView();
  void hideLoadingView();
  void loadMedia();
  void resetTableViewWithSelectedMediaRow(MediaCategoryTableView* table, std::optional<int> selection);
  void selectMediaRow(int row, std::optional<bool> useLocalTableView);
  void reloadMediaContentView();
  QList<MediaModelPtr> getMediaContentItemsForType(quint64 type) const;
  static QString getCategoryStringFromType(quint64 type);
  QString getEmptyDescriptionStringFromType(quint64 type) const;
  void setEmptyContentViewLinkButtonString(quint64 type);

  // Sorting, search, ticks and the summary.
  void sortMediaItems();
  void filter(quint64 type, const QString& searchText);
  void clearFilter(quint64 type);
  void clearMediaContentHeaderCheckbox();
  void setCheckboxHiddenState();
  static bool allModelsOnDevice(const QList<MediaModelPtr>& models);
  static QList<SongModelPtr> getAllNonDRMChildren(const MediaModelGroup& group, MediaModelSelectionOption option);
  void setSelectedInformation(bool enable);

  // The transfer flow's pieces.
  static QList<SongModelPtr> getChildren(const QList<MediaModelPtr>& models, MediaModelSelectionOption option);
  QList<MediaItem> getMediaItemsFromSelectedLocalItems(const QList<MediaModelPtr>& models) const;
  MediaItem getMediaItemFromModel(const SongModel& song) const;
  static QList<PlaylistMediaItem> getPlaylistsFromSelection(const QList<MediaModelPtr>& models);
  // The lines of the duplicate-playlist window: one per title ticked twice or more.
  static QStringList duplicatePlaylistEntries(const QList<PlaylistMediaItem>& playlists);
  void setStateAfterMediaTransfer(const QList<MediaModelPtr>& ticked,
                                  const std::optional<QList<TransferableMediaItem>>& transferables, bool successful,
                                  bool reloadMedia);
  void uncheckAllSuccessfulItems(const QList<MediaModelPtr>& ticked, const QSet<MediaItem>& failedItems);
  void loadAlbumArtInBackground();

  // State for tests and the harness.
  bool isLocalMediaTableSelected() const { return mIsLocalMediaTableSelected; }
  bool isLoadingMedia() const { return mIsLoadingMedia; }
  bool isAscendingOrder() const { return mIsAscendingOrder; }
  quint64 selectedItemType() const { return mSelectedItemType; }
  int lastSelectedLocalMediaRow() const { return mLastSelectedLocalMediaRow; }
  int lastSelectedDeviceMediaRow() const { return mLastSelectedDeviceMediaRow; }
  const QList<MediaModelPtr>& mediaContentTableViewItems() const { return mMediaContentTableViewItems; }
  const QList<MediaModelPtr>& filteredMediaContentTableViewItems() const { return mFilteredMediaContentTableViewItems; }
  const QList<MediaCategoryItemPtr>& localMediaTableViewItems() const { return mLocalMediaTableViewItems; }
  const QList<MediaCategoryItemPtr>& deviceMediaTableViewItems() const { return mDeviceMediaTableViewItems; }
  MediaCategoryTableView* localMediaTableView() const { return mLocalMediaTableView; }
  MediaCategoryTableView* deviceMediaTableView() const { return mDeviceMediaTableView; }
  MusicManagementOutlineView* outlineView() const { return mOutlineView; }
  MusicManagementOutlineViewDelegate* outlineViewDelegate() const { return mOutlineViewDelegate; }
  DeviceMusicStorageViewController* musicStorageVC() const { return mMusicStorageVC; }
  DeviceMediaManager& deviceMediaManager() const { return *mDeviceMediaManager; }
  LibraryMediaHelper& iTunesHelper() const { return *mITunesHelper; }
  QPushButton* deviceInteractionButton() const { return mDeviceInteractionButton; }
  QCheckBox* basicHeaderViewCheckbox() const { return mBasicHeaderViewCheckbox; }
  QCheckBox* searchHeaderViewCheckbox() const { return mSearchHeaderViewCheckbox; }
  QComboBox* searchHeaderViewPopUpButton() const { return mSearchHeaderViewPopUpButton; }
  QLineEdit* basicHeaderViewSearchField() const { return mBasicHeaderViewSearchField; }
  QLineEdit* searchHeaderViewSearchField() const { return mSearchHeaderViewSearchField; }
  QPushButton* basicHeaderViewSortButton() const { return mBasicHeaderViewSortButton; }
  QPushButton* searchHeaderViewSortButton() const { return mSearchHeaderViewSortButton; }
  QLabel* totalDuration() const { return mTotalDuration; }
  QWidget* contentTableHeaderShown() const;
  QWidget* populatedContentShown() const;
  QWidget* emptyContentView() const { return mEmptyContentView; }
  QLabel* emptyContentViewTitle() const { return mEmptyContentViewTitle; }
  QLabel* emptyContentViewDescription() const { return mEmptyContentViewDescription; }
  LinkButton* emptyContentViewLinkButton() const { return mEmptyContentViewLinkButton; }
  QWidget* reloadingLibraryView() const { return mReloadingLibraryView; }
  QPushButton* reloadSpinnerButton() const { return mReloadSpinnerButton; }
  QPushButton* helpButton() const { return mHelpButton; }
  QTabBar* tabControl() const { return mTabControl; }
  QStackedWidget* tabView() const { return mTabView; }
  QWidget* musicAppsViewController() const { return mMusicAppsViewController; }
  int selectedSegmentIndex() const { return mSelectedSegmentIndex; }

 protected:
  bool focusNextPrevChild(bool next) override;

 signals:
  // A load of both libraries ended (after loadMediaComplete).
  void mediaLoaded();
  // The result of a send or removal has been applied.
  void transferFinished();

 private:
  // Scrolls the side pane so that the chosen category's row shows whole.
  void keepChosenCategoryInSight();
  // Asks before music is deleted from the device; true when the user chose Remove.
  // Asks before songs are removed from the device: `confirmed` runs on Remove.
  Question confirmRemoval(std::function<void()> confirmed);
  // Sends the ticked songs to the device, or removes them from it, once it is connected.
  void transferTicked(quint32 unit);
  // Tells on the banner bar that the chosen music left the device.
  void announceRemoval();
  // Tells of the files of the library's reading that hold no sound it can read, once for each
  // new set of them.
  void announceUnreadableFiles(const QStringList& files);
  void buildViews();
  void setupTabs();
  void initCategoryItems();
  void loadMediaComplete();
  void setHeaderCheckboxes(qint64 state);
  QList<MediaModelPtr> tickedRows() const;
  QVariantMap telemetryDevice() const;
  void transferCompleted(const QList<MediaModelPtr>& ticked,
                         const std::optional<QList<TransferableMediaItem>>& transferables, bool successful,
                         bool reloadMedia);

  std::shared_ptr<const ClientDevice> mDevice;
  ServiceClient& mClient;
  OAuthUtil& mOAuthUtil;
  NavigationController* mNavController;
  BannerBar* mNotificationCenter;
  ListenerRegistration mListening;

  bool mIsAscendingOrder = false;
  bool mIsLocalMediaTableSelected = false;
  bool mIsLoadingMedia = false;
  QList<MediaCategoryItemPtr> mLocalMediaTableViewItems;
  QList<MediaCategoryItemPtr> mDeviceMediaTableViewItems;
  QList<MediaModelPtr> mMediaContentTableViewItems;
  QList<MediaModelPtr> mFilteredMediaContentTableViewItems;
  std::unique_ptr<DeviceMediaManager> mDeviceMediaManager;
  std::shared_ptr<LibraryMediaHelper> mITunesHelper;
  QString mLibraryBackendName;
  QStringList mComboBoxItems;
  LocalMediaTableViewDelegate* mLocalMediaTableViewDelegate;
  DeviceMediaTableViewDelegate* mDeviceMediaTableViewDelegate;
  MusicManagementOutlineViewDelegate* mOutlineViewDelegate;
  QString mLocalizedGreenCheckToolTip;
  DeviceMusicStorageViewController* mMusicStorageVC = nullptr;
  QWidget* mMusicAppsViewController = nullptr;
  quint64 mSelectedItemType = 0;
  int mLastSelectedLocalMediaRow = 0;
  int mLastSelectedDeviceMediaRow = 0;
  int mSearchHeaderPopUpSelectedIndex = 0;
  int mSearchHeaderPopUpPriorSelectionIndex = 0;
  double mTransferStartTime = 0;
  int mSelectedSegmentIndex = 0;
  // Counts loads, so that the end of a replaced one is dropped.
  quint64 mLoadGeneration = 0;
  QStringList mAnnouncedUnreadable;

  QWidget* mMyMusicView = nullptr;
  QStackedWidget* mContentTableHeaderContainerView = nullptr;
  QWidget* mBlankHeaderView = nullptr;
  QWidget* mBasicHeaderView = nullptr;
  QCheckBox* mBasicHeaderViewCheckbox = nullptr;
  QLabel* mBasicHeaderTitle = nullptr;
  QPushButton* mBasicHeaderViewSortButton = nullptr;
  QLineEdit* mBasicHeaderViewSearchField = nullptr;
  QWidget* mSearchHeaderView = nullptr;
  QCheckBox* mSearchHeaderViewCheckbox = nullptr;
  QComboBox* mSearchHeaderViewPopUpButton = nullptr;
  QLineEdit* mSearchHeaderViewSearchField = nullptr;
  QPushButton* mSearchHeaderViewSortButton = nullptr;
  QWidget* mContentContainerView = nullptr;
  QStackedWidget* mPopulatedContentContainerView = nullptr;
  QWidget* mEmptyContentView = nullptr;
  QLabel* mEmptyContentViewTitle = nullptr;
  QLabel* mEmptyContentViewDescription = nullptr;
  LinkButton* mEmptyContentViewLinkButton = nullptr;
  QPushButton* mDeviceInteractionButton = nullptr;
  QLabel* mTotalDuration = nullptr;
  QWidget* mCapacityBarContainerView = nullptr;
  QScrollArea* mCategoryScrollView = nullptr;
  QStackedWidget* mTabView = nullptr;
  QTabBar* mTabControl = nullptr;
  QPushButton* mReloadSpinnerButton = nullptr;
  QPushButton* mHelpButton = nullptr;
  QWidget* mReloadingLibraryView = nullptr;
  QLabel* mUpdatingLabel = nullptr;
  RefreshSpinner* mLoadingMusicViewSpinner = nullptr;
  MediaCategoryTableView* mLocalMediaTableView = nullptr;
  MediaCategoryTableView* mDeviceMediaTableView = nullptr;
  MusicManagementOutlineView* mOutlineView = nullptr;
  // The question before songs are removed from the device, while it is open.
  Question mRemovalQuestion;
};
