#pragma once
// The page of a dog-training device's three sound slots: the name of the sound in each, a play
// button and a change button per slot, and a button to the sound library. The page asks the
// service for the device's slot files (after an update check when the device has no update
// group yet), plays a slot's sound, and opens the select-sound sheet to put another sound into a
// slot. A failed listing, a failed update check or an answer with other than three files ends
// the page with an alert.

#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Wessel/SoundItem.h"
#include "client/UI/Wessel/SoundLibraryViewController.h"
#include "client/UI/Wessel/TrackedOperation.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/IPC/IPCOperationCallbacks.h"
#include "core/IPC/IPCUpdateCallbacks.h"
#include "core/hunting/HuntingRecords.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

class BannerBar;
class NavigationController;
class PageListener;
class QLabel;
class QPushButton;
class QToolButton;
class SelectSoundWindowController;

class SoundViewController : public QWidget,
                            public PageStackViewController,
                            public ipc::OperationCallbacks,
                            public ipc::UpdateCallbacks,
                            public ShowsBackButton {
  Q_OBJECT
  Q_PROPERTY(bool displaySpinner READ displaySpinner NOTIFY displaySpinnerChanged)

 public:
  static constexpr char kName[] = "SoundViewController";
  static constexpr int kSlotCount = 3;

  // With the shared service client, the program's custom-sound list and the active item's device.
  SoundViewController(NavigationController* navController, BannerBar* notificationCenter, QWidget* parent = nullptr);
  SoundViewController(ServiceClient& ipcClient, NavigationController* navController, BannerBar* notificationCenter,
                      std::shared_ptr<const ClientDevice> device, CustomSoundList list = CustomSoundList(),
                      SoundLibraryViewController::OpenPanel openPanel = &SoundLibraryViewController::runOpenPanel,
                      QWidget* parent = nullptr);
  ~SoundViewController() override;

  bool showBackButton() const override { return true; }
  bool displaySpinner() const { return mDisplaySpinner; }
  const std::optional<OperationToken>& token() const { return mListing.token(); }
  // The sound in slot 1, 2 or 3; none until loaded.
  const std::optional<HuntingAudioFile>& slotAudioFile(int slot) const;
  PageNotificationPtr currentNotification() const { return mCurrentNotification; }

  QLabel* pageTitle() const { return mPageTitle; }
  QLabel* slotNameLabel(int slot) const;
  QPushButton* slotChangeButton(int slot) const;
  QToolButton* slotPlayButton(int slot) const;
  QPushButton* viewLibraryButton() const { return mViewLibraryButton; }
  QWidget* spinner() const { return mSpinner; }

  // The interface's actions.
  void slotPlay(int slot);
  void slotChange(int slot);
  void viewSoundLibrary();

  // ipc::UpdateCallbacks
  void updatesAvailable(const UpdateGroup& updateGroup) override;
  void updateCheckForDevice(quint32 unitID, const std::optional<Error>& failed) override;
  // ipc::OperationCallbacks
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) override;

  // PageStackViewController
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 signals:
  void displaySpinnerChanged(bool shown);
  // The slots are filled from the service's answer.
  void slotsLoaded();
  // A change of a slot ended (the sheet's end code).
  void changeEnded(int code);

 private:
  void nameSlotButtons(int slot);
  void startEnumeration(const UpdateGroup& group);
  void listingCompleted(const DeviceOpProgress& progress);
  void loadSounds(const QList<HuntingAudioFile>& audioFiles);
  void updateSlotAudioFile(const HuntingAudioFile& file);
  void playSound(const QString& path);
  void changeSound(const std::optional<HuntingAudioFile>& file);
  void sheetEnded(SelectSoundWindowController* window, int code);
  void displayErrorAndExit();
  // Runs `connected` once the device is connected (at once when it is; never when the user gives
  // up on the window that asks for it).
  void whenDeviceConnected(std::function<void()> connected);
  void setDisplaySpinner(bool shown);
  void stopListening();
  void postBanner(const QString& text, int displayType);

  ServiceClient& mIpcClient;
  ListenerRegistration mListening;
  NavigationController* mNavController = nullptr;
  BannerBar* mNotificationCenter = nullptr;
  std::shared_ptr<const ClientDevice> mDevice;
  CustomSoundList mList;
  SoundLibraryViewController::OpenPanel mOpenPanel;
  TrackedOperation mListing;
  std::array<std::optional<HuntingAudioFile>, kSlotCount> mSlots;
  PageNotificationPtr mCurrentNotification;
  bool mDisplaySpinner = false;
  bool mExiting = false;
  double mStartTime = 0;
  QPointer<SelectSoundWindowController> mSelectSound;

  QLabel* mPageTitle = nullptr;
  std::array<QLabel*, kSlotCount> mNameLabels{};
  std::array<QPushButton*, kSlotCount> mChangeButtons{};
  std::array<QToolButton*, kSlotCount> mPlayButtons{};
  QPushButton* mViewLibraryButton = nullptr;
  QWidget* mSpinner = nullptr;
};
