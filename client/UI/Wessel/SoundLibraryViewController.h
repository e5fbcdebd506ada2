#pragma once
// The library of the sounds a dog-training device's slots can take: the built-in sounds of the
// device's update group and the user's custom sounds. The user previews a sound, imports WAV
// files (chosen in a file dialog or dropped on the import area), renames a custom sound and
// deletes custom sounds with undo.
//
// An import checks every file with the WAV check before anything is copied; valid files are
// copied (never moved) into the custom-sound folder on a background queue under a new GUID,
// with a name made unique among the custom sounds. The progress shows for at least 2 seconds;
// then the rows are rebuilt with the imported rows marked, and a banner tells why files were
// refused. The custom-sound list is saved when the page goes, when the program quits, after an
// import, after a rename and when a rebuild drops sounds whose copies are gone; each save applies
// the pending deletes.

#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Wessel/SoundItem.h"
#include "client/UI/Wessel/SoundLibraryItemViewController.h"
#include "client/UI/Wessel/SoundPreview.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/hunting/HuntingRecords.h"
#include "platform/NotificationCenter.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class BannerBar;
class ImportView;
class NavigationController;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class EditNameWindowController;

// One file of an import.
struct TransportInfo {
  QString sourcePath;
  QString destinationPath;
  QString friendlyName;
  QString identifier;
  qint32 validationResult = 0;
  bool failedTransfer = false;
};

class SoundLibraryViewController : public QWidget,
                                   public PageStackViewController,
                                   public SoundLibraryItemDelegate,
                                   public ShowsBackButton {
  Q_OBJECT
  Q_PROPERTY(bool importing READ importing NOTIFY importingChanged)

 public:
  static constexpr char kName[] = "SoundLibraryViewController";
  // The file chooser of the import button, opened for `asker`: `chosen` gets the chosen files
  // (none when the user cancelled) while the asker lives.
  using OpenPanel = std::function<void(QWidget* asker, std::function<void(const QList<QUrl>&)> chosen)>;

  // With the shared service client, a file dialog, the program's custom-sound list and the
  // active item's device.
  SoundLibraryViewController(NavigationController* navController, BannerBar* notificationCenter,
                             QList<HuntingAudioFile> soundSlots, QWidget* parent = nullptr);
  SoundLibraryViewController(ServiceClient& ipcClient, NavigationController* navController,
                             BannerBar* notificationCenter, OpenPanel openPanel, CustomSoundList list,
                             std::shared_ptr<const ClientDevice> device, QList<HuntingAudioFile> soundSlots,
                             QWidget* parent = nullptr);
  ~SoundLibraryViewController() override;

  // The program's file dialog: WAV files, several at once.
  static void runOpenPanel(QWidget* asker, std::function<void(const QList<QUrl>&)> chosen);

  bool showBackButton() const override { return true; }
  bool importing() const { return mImporting; }
  const SoundItems& customSoundItems() const { return mCustomSoundItems; }
  const QList<SoundLibraryItemViewController*>& soundLibraryViews() const { return mSoundLibraryViews; }
  const QList<HuntingAudioFile>& soundSlots() const { return mSoundSlots; }
  const QList<TransportInfo>& sourceToDestinations() const { return mSourceToDestinations; }
  PageNotificationPtr notification() const { return mNotification; }
  const SoundItemPtr& selectedSound() const { return mSelectedSound; }
  const CustomSoundList& customSoundList() const { return mList; }

  QLabel* soundLibraryTitle() const { return mTitle; }
  QLabel* importingText() const { return mImportingText; }
  QPushButton* importSoundButton() const { return mImportButton; }
  QProgressBar* importProgress() const { return mImportProgress; }
  ImportView* importView() const { return mImportView; }
  QScrollArea* scrollView() const { return mScrollView; }

  // The table.
  int numberOfRowsInTableView() const { return int(mSoundLibraryViews.size()); }
  QWidget* viewForRow(int row) const;
  double heightOfRow(int row) const;
  void reloadTable();

  // The largest sound the device takes in bytes; 0 for no limit.
  qint64 getSizeLimit() const;
  QString tooLargeMessage() const;

  // The list operations.
  void loadCustomSoundItemsFromPlist();
  void saveCustomSoundItemsToPlist();
  void deleteFlaggedItems();

  // The interface's actions.
  void importSoundPressed();
  void importFiles(const QList<QUrl>& files);

  // SoundLibraryItemDelegate
  void playButtonClickedForSoundItem(const SoundItemPtr& item) override;
  void editNameClickedForSoundItem(const SoundItemPtr& item) override;

  // PageStackViewController
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 signals:
  void importingChanged(bool importing);
  // An import ended: its rows are built and its banner posted.
  void importFinished();

 private:
  void setupSoundItemViews();
  void addToSortedView(SoundLibraryItemViewController* row);
  bool newImport(const QString& path) const { return mRecentPaths.contains(path); }
  void copyFiles(QList<TransportInfo> infos);
  void copied(const TransportInfo& info, int count);
  void copiesDone();
  void startProgressTimer();
  void incrementMinProgress();
  void updateProgress();
  void completeImport();
  void postNotificationWithInfos(const QList<TransportInfo>& infos);
  void scrollToSound();
  void save();
  void renamed(const SoundItemPtr& item, const QString& name);
  void setImporting(bool importing);
  void appWillClose();
  void receiveFilesDragged(const platform::Notification& notification);

  ServiceClient& mIpcClient;
  NavigationController* mNavController = nullptr;
  BannerBar* mNotificationCenter = nullptr;
  OpenPanel mOpenPanel;
  CustomSoundList mList;
  std::shared_ptr<const ClientDevice> mDevice;
  QList<HuntingAudioFile> mSoundSlots;
  QList<SoundLibraryItemViewController*> mSoundLibraryViews;
  SoundItems mCustomSoundItems;
  QStringList mRecentPaths;
  SoundItemPtr mSelectedSound;
  PageNotificationPtr mNotification;
  QList<TransportInfo> mSourceToDestinations;
  bool mImporting = false;
  bool mSawValidFile = false;
  QTimer* mMinImportTimer = nullptr;
  double mMinProgValue = 0;
  double mTransferProgValue = 0;
  SoundPreview* mPreview = nullptr;
  QPointer<EditNameWindowController> mEditor;
  platform::NotificationObserver mAppWillCloseObserver;
  platform::NotificationObserver mDraggedFilesObserver;

  QLabel* mTitle = nullptr;
  QLabel* mImportingText = nullptr;
  QPushButton* mImportButton = nullptr;
  QProgressBar* mImportProgress = nullptr;
  ImportView* mImportView = nullptr;
  QScrollArea* mScrollView = nullptr;
  QWidget* mTableContainer = nullptr;
  QVBoxLayout* mTableLayout = nullptr;
};
