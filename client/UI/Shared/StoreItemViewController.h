#pragma once
// The row of one installable item of a device on a list page: a watch app on the watch-app page,
// a vehicle, voice or bundle on the garage page, an app on the music-app list. It shows the
// item's name, subtitle, size and icon, an optional description popover, sound preview and
// built-in mark, one action button (send to the device, or remove from it), a settings button
// and, for watch apps, a context menu.
//
// The row starts nothing on the device: it makes sure the device is connected, goes busy and
// hands the request to its owner (StoreItemDelegate). The owner starts the operations, gives the
// row their tokens (setTokens) and passes on every progress of them (updateProgress); the row
// shows the progress and then, for 2 seconds, the result ("Installed", "Removed" or "Failed").

#include "client/Util/SimpleProgressAggregator.h"
#include "core/Zantrio/ZantrioRecords.h"
#include "core/device/ClientDevice.h"
#include "core/updates/Garage.h"

#include <QPixmap>
#include <QWidget>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

class ActiveItem;
class DelayedDispatch;
class QAction;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QToolButton;
class ServiceClient;
class StoreItemViewController;
class URLDownload;

// The owner of rows: told when the user asks a row for something.
class StoreItemDelegate {
 public:
  virtual ~StoreItemDelegate() = default;
  // The action button (or the send/remove menu item), after the row went busy.
  virtual void actionClicked(StoreItemViewController* row) = 0;
  virtual void settingsClicked(StoreItemViewController*) {}
  // "Delete from list": take a store app that is not on the device off the device's list.
  virtual void removeClicked(StoreItemViewController*) {}
};

// What a row shows: a watch app or a garage item.
using StoreItemUpdate = std::variant<AppItem, GarageItem>;

class StoreItemViewController : public QWidget {
  Q_OBJECT

 public:
  struct Content {
    StoreItemUpdate update;
    QString subtitle;
    std::optional<QString> size;  // none hides the size
    QPixmap image;
    std::optional<QString> previewUrl;  // none hides the preview button
    bool isInstalled = false;
    bool isFavorite = false;
    std::optional<QString> description;    // none hides the info button
    std::optional<QString> builtInString;  // none hides the built-in mark
    bool hasSettings = false;
  };

  // With the shared service client and the active item's device.
  StoreItemViewController(Content content, StoreItemDelegate* delegate, QWidget* parent = nullptr);
  StoreItemViewController(Content content, StoreItemDelegate* delegate, ServiceClient& client,
                          std::shared_ptr<const ClientDevice> device, QWidget* parent = nullptr);
  ~StoreItemViewController() override;

  const StoreItemUpdate& update() const { return mUpdate; }
  // The watch app shown, or null for a garage item.
  const AppItem* appItem() const { return std::get_if<AppItem>(&mUpdate); }
  const GarageItem* garageItem() const { return std::get_if<GarageItem>(&mUpdate); }
  // kUpdateTypeApp for a watch app, kUpdateTypeGarage for a garage item.
  quint64 updateType() const;
  QString displayName() const;
  bool isWatchApp() const { return appItem() != nullptr; }
  const QPixmap& image() const { return mImage; }
  // A new icon (one that arrived after the row was made).
  void setImage(const QPixmap& image);
  // The size shown beside the name; none hides it.
  void setSize(std::optional<QString> size);
  bool isPreloadedApp() const { return mIsPreloadedApp; }
  bool isInstalled() const { return mIsInstalled; }
  bool isFavorite() const { return mIsFavorite; }
  bool hasSettings() const { return mHasSettings; }
  SimpleProgressAggregator* progressAggregator() const { return mProgressAggregator.get(); }
  // Clicked, and waiting the moment before the delegate hears of it.
  bool actionPending() const;

  // The tokens of the operations now started for the row; replaces the aggregator.
  void setTokens(const QList<OperationToken>& tokens);
  // A progress of one of those operations; `deletedFromFavorites`: the operation took the app out
  // of the favourites rather than off the device.
  void updateProgress(const DeviceOpProgress& progress, bool deletedFromFavorites);
  // Sets the installed state and brings every control into it.
  void setInstalled(bool installed);
  // The favourite flag only (after the favourites were rearranged).
  void setFavorite(bool favorite) { mIsFavorite = favorite; }
  // A request of the row could not be carried out before any device operation: "Failed" shown.
  void installFailed();
  // The user declined the install in a confirmation: back to idle at once.
  void installDeclined();

  // The controls' actions.
  void actionClicked();
  // The action, once the device is connected: the row shows it under way and asks its delegate.
  void startAction();
  void settingsClicked();
  void deleteFromListClicked();
  void viewInStoreClicked();
  void infoClicked();
  void previewClicked();

  // The store page of the app: "<locale>/apps/<app id>" on the store website.
  static QUrl storeUrlForApp(const QString& appId, const QString& locale);
  // Where a preview of that address is kept: a private folder of the program's run, the file
  // named by a digest of the address (keeping a short extension of its last path component).
  static QString previewPathForUrl(const QUrl& url);

  // The controls, for the page's layout and for tests.
  QLabel* titleField() const { return mTitleField; }
  QLabel* subtitleField() const { return mSubtitleField; }
  QLabel* sizeField() const { return mSizeField; }
  QLabel* statusField() const { return mStatusField; }
  QLabel* statusImage() const { return mStatusImage; }
  QLabel* builtInField() const { return mBuiltInField; }
  QLabel* builtInImage() const { return mBuiltInImage; }
  QLabel* imageView() const { return mImageView; }
  QToolButton* actionButton() const { return mActionButton; }
  QToolButton* infoButton() const { return mInfoButton; }
  QToolButton* previewButton() const { return mPreviewButton; }
  QToolButton* settingsButton() const { return mSettingsButton; }
  QProgressBar* progressIndicator() const { return mProgressIndicator; }
  QFrame* popover() const { return mPopover; }
  QLabel* popoverField() const { return mPopoverField; }
  // The context menu while the row offers it (watch apps, when not busy), else null.
  QMenu* contextMenu() const { return mContextMenuShown ? mContextMenu : nullptr; }
  QAction* sendMenuItem() const { return mSendMenuItem; }
  QAction* settingsMenuItem() const { return mSettingsMenuItem; }
  QAction* deleteMenuItem() const { return mDeleteMenuItem; }
  QAction* viewMenuItem() const { return mViewMenuItem; }
  // The name of the image the action button shows.
  const QString& actionImageName() const { return mActionImageName; }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void buildControls();
  void setUpContent();
  bool settingsAllowed() const;
  bool cannotBeRemovedWhileInstalled() const;
  void setActionImage(const QString& name);
  void setContextMenuShown(bool shown);
  void showStatus(const QString& textKey, const QColor& colour, const QString& imageName);
  void showStatus(const char* textKey, const QColor& colour, const QString& imageName);
  void hideStatusLater();
  void setStatusesOnSuccess(bool deletedFromFavorites);
  void endBusyState();
  void disableActionKeepingFocus();
  void enableAction();

  StoreItemUpdate mUpdate;
  QString mSubtitle;
  std::optional<QString> mSize;
  QPixmap mImage;
  std::optional<QString> mPreviewUrl;
  std::optional<QString> mDescription;
  std::optional<QString> mBuiltInString;
  bool mIsPreloadedApp = false;
  bool mIsInstalled = false;
  bool mFocusParked = false;
  bool mIsFavorite = false;
  bool mHasSettings = false;
  bool mSupportsSettings = false;
  std::unique_ptr<SimpleProgressAggregator> mProgressAggregator;
  StoreItemDelegate* mDelegate = nullptr;
  std::shared_ptr<const ClientDevice> mDevice;
  ServiceClient& mIpcClient;
  std::recursive_mutex mLock;  // guards the aggregator
  std::shared_ptr<URLDownload> mPreviewDownload;
  DelayedDispatch* mActionDelay = nullptr;
  DelayedDispatch* mStatusDelay = nullptr;

  QLabel* mTitleField = nullptr;
  QLabel* mSubtitleField = nullptr;
  QLabel* mSizeField = nullptr;
  QLabel* mStatusField = nullptr;
  QLabel* mStatusImage = nullptr;
  QLabel* mBuiltInField = nullptr;
  QLabel* mBuiltInImage = nullptr;
  QLabel* mImageView = nullptr;
  QToolButton* mActionButton = nullptr;
  QToolButton* mInfoButton = nullptr;
  QToolButton* mPreviewButton = nullptr;
  QToolButton* mSettingsButton = nullptr;
  QProgressBar* mProgressIndicator = nullptr;
  QFrame* mPopover = nullptr;
  QLabel* mPopoverField = nullptr;
  QMenu* mContextMenu = nullptr;
  bool mContextMenuShown = false;
  QAction* mSendMenuItem = nullptr;
  QAction* mSettingsMenuItem = nullptr;
  QAction* mDeleteMenuItem = nullptr;
  QAction* mViewMenuItem = nullptr;
  QString mActionImageName;
};
