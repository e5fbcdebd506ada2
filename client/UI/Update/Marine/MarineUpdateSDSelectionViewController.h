#pragma once
// The first page of the marine update wizard: the user picks the SD card (a removable volume of
// the workspace's mount table) that is to receive the job; the page checks that the card and the
// computer have room, warns before a card is overwritten and starts the service operation.
//
// - Software: only a blank memory card is offered (the service says which are: never one of the
//   program's own cards, nor one holding the maker's content); its total size must exceed 1.5 ×
//   the software's size; Continue asks before the card is overwritten (the reformat warning, Cancel
//   its default): choosing a card, by the arrow keys too, only chooses it.
// - Subscription: the service says what the update needs on the card (asked once per card and
//   free space; the question has a time limit, the setting "MarineCardSpaceTimeoutSeconds",
//   60 s); the card's free space and the computer's (the folder the service downloads to) must
//   exceed it.
// - Chart: the service checks the card when the install starts and reports 602 (locked), 604
//   (too large), 605 (computer full), 606 (too small), no sooner than 0.5 s after Continue; 607
//   (the card holds a supplementary map) asks before the install is sent again allowed to
//   replace it. Any other failure ends the wizard with an error banner.

#include "client/IPC/ServiceConnectionListener.h"
#include "client/UI/Shared/MarinePageSupport.h"
#include "client/UI/Update/Marine/RemovableDriveModel.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/Util/DialogRunner.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/services/marine/MarineMessages.h"
#include "core/updates/marine/ChartSubscriptionRecords.h"
#include "core/updates/marine/MarineSoftwareRecords.h"
#include "platform/NotificationCenter.h"
#include "platform/VastelErrors.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class BannerBar;
class FunctionListener;
class NavigationController;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class ServiceClient;
class Workspace;
class WizardDelegate;

class MarineUpdateSDSelectionViewController : public QWidget, public ServiceConnectionListener {
  Q_OBJECT

 public:
  using Kind = marine_pages::MarineJob::Kind;
  // Error codes of the service's chart install.
  static constexpr qint64 kSdLocked = kVastelChartVolumeNotWritableError;
  static constexpr qint64 kSdTooLarge = kVastelChartVolumeTooLargeError;
  static constexpr qint64 kComputerFull = kVastelChartComputerSpaceError;
  static constexpr qint64 kSdTooSmall = kVastelChartVolumeSpaceError;
  static constexpr qint64 kSupMapOnCard = kVastelChartSupplementaryMapError;

  // `wizard` is a QObject offering WizardDelegate; `workspace` and `space` null: the shared ones.
  MarineUpdateSDSelectionViewController(Chart chart, QList<ChartImage> chartImages, QObject* wizard,
                                        NavigationController& navigation, BannerBar* banners, ServiceClient& client,
                                        ActiveItem& activeItem, std::shared_ptr<Workspace> workspace = nullptr,
                                        std::shared_ptr<marine_pages::VolumeSpace> space = nullptr,
                                        QWidget* parent = nullptr);
  MarineUpdateSDSelectionViewController(DeviceSoftwareUpdateResponse updateResponse, QObject* wizard,
                                        NavigationController& navigation, BannerBar* banners, ServiceClient& client,
                                        ActiveItem& activeItem, std::shared_ptr<Workspace> workspace = nullptr,
                                        std::shared_ptr<marine_pages::VolumeSpace> space = nullptr,
                                        QWidget* parent = nullptr);
  MarineUpdateSDSelectionViewController(ChartSubscription subscription, double downloadSize, quint64 hdSpaceNeeded,
                                        QObject* wizard, NavigationController& navigation, BannerBar* banners,
                                        ServiceClient& client, ActiveItem& activeItem,
                                        std::shared_ptr<Workspace> workspace = nullptr,
                                        std::shared_ptr<marine_pages::VolumeSpace> space = nullptr,
                                        QWidget* parent = nullptr);
  // The wizard's form: the job as it is.
  MarineUpdateSDSelectionViewController(marine_pages::MarineJob job, QObject* wizard, NavigationController& navigation,
                                        BannerBar* banners, ServiceClient& client, ActiveItem& activeItem,
                                        std::shared_ptr<Workspace> workspace = nullptr,
                                        std::shared_ptr<marine_pages::VolumeSpace> space = nullptr,
                                        QWidget* parent = nullptr);
  ~MarineUpdateSDSelectionViewController() override;

  Kind kind() const;
  const QList<RemovableDriveModel>& availableVolumes() const { return mVolumes; }
  int selectedIndex() const;
  qint64 totalDownloadSize() const { return mTotalDownloadSize; }
  quint64 updateDownloadSize() const { return mUpdateDownloadSize; }
  const DeviceOpProgress& installProgress() const { return mInstallProgress; }
  // Whether the page has started its install (the card is being checked or written).
  bool hasStarted() const { return mToken.has_value(); }
  bool isValidating() const { return mIsValidating; }
  bool showErrorInfo() const { return mShowErrorInfo; }
  bool isSdLocked() const { return mIsSdLocked; }
  bool isComputerOutOfSpace() const { return mIsComputerOutOfSpace; }
  bool continueEnabled() const;
  bool selectionEnabled() const;
  QString errorText() const;
  QString titleText() const;
  QString stepsText() const;

  void driveSelected(int index);
  void continuePressed();
  void cancelPressed();
  // The workspace's announcements, on the main thread.
  void volumeMounted(const QString& path);
  void volumeUnmounted(const QString& path);
  // The service started again after a loss: the cards it did not tell of while none ran (which are
  // blank) are asked of it now.
  void serviceConnectionRestored() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void setup();
  WizardDelegate* wizard() const;
  // Every removable volume mounted now that is a card of the job's kind, added to the menu.
  void addMountedCards();
  void checkAndAddVolume(const QString& path);
  bool isManagedDeviceVolume(const QString& path) const;
  // Whether the service takes the volume for a blank memory card (the software's only kind).
  bool isBlankCard(const QString& path) const;
  // The name a prompt gives the volume: its folder's name.
  static QString volumeName(const QString& path);
  void refreshMenu(const QString& selected);
  bool subscriptionCacheExists(const QString& path) const;
  bool ensureEnoughSpace(const QString& path) const;
  bool ensureEnoughHdSpace() const;
  void ensureEnoughSubscriptionSpace();
  void displayComputerSpaceError();
  void showNotEnoughSpaceAlert();
  void spaceNeededArrived(quint64 spaceNeeded, const std::optional<Error>& error);
  void spaceQuestionTimedOut();
  void showError(const QString& text, bool locked);
  void startChartInstall(bool allowSupMapOverwrite);
  void startSoftwareUpdate();
  void startSubscriptionUpdate();
  void handOver(const std::optional<OperationToken>& token);
  void installProgressArrived(const DeviceOpProgress& progress);
  void installCompleted(const OperationToken& token, const std::optional<ChartInstallResponse>& response,
                        const std::optional<Error>& error);
  void chartInstallFailed(const std::optional<Error>& error);
  void failWithBanner();
  QString selectedVolume() const;

  marine_pages::MarineJob mJob;
  QPointer<QObject> mWizard;
  NavigationController& mNavigation;
  BannerBar* mBanners;
  ServiceClient& mClient;
  AccountPtr mAccount;
  std::shared_ptr<Workspace> mWorkspace;
  std::shared_ptr<marine_pages::VolumeSpace> mSpace;
  std::shared_ptr<FunctionListener> mReplies;
  ListenerRegistration mListening;
  ListenerRegistration mConnectionListening;
  RemovableDriveModel::VolumeObservers mVolumeObservers;

  QList<RemovableDriveModel> mVolumes;
  struct SpaceFigure {
    quint64 spaceNeeded = 0;
    quint64 freeSpace = 0;
  };
  QHash<QString, SpaceFigure> mDriveSpaceNeeded;
  QString mAskedVolume;
  qint64 mTotalDownloadSize = 0;
  quint64 mUpdateDownloadSize = 0;
  std::optional<OperationToken> mToken;
  DeviceOpProgress mInstallProgress;
  double mSdValidationStartTime = 0;
  bool mIsValidating = false;
  bool mShowErrorInfo = false;
  bool mIsSdLocked = false;
  // A question about the chosen card (erase it, replace its map, download to it), while open.
  Question mCardQuestion;
  bool mIsComputerOutOfSpace = false;
  bool mHandedOver = false;

  QLabel* mTitleField = nullptr;
  QLabel* mStepsField = nullptr;
  QLabel* mErrorField = nullptr;
  QLabel* mSdLockedField = nullptr;
  QLabel* mValidatingField = nullptr;
  QComboBox* mSelection = nullptr;
  QPushButton* mContinueButton = nullptr;
  QTimer* mSpaceTimer = nullptr;
};
