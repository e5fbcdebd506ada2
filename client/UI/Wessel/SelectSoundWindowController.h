#pragma once
// The sheet in which the user chooses the sound for one slot of a dog-training device and writes
// it there. It lists the built-in sounds of the device's update group and the custom sounds
// whose copies exist (the list file is only read), marks the slot's current sound with the
// slot's colour and previews sounds. Save asks the service to write the chosen sound: a custom
// sound from its copy, a built-in one downloaded by the service first.
//
// The sheet ends with 0 (written; updatedAudioFile() holds the slot's new sound), 1 (cancelled),
// 2 (failed, no sound chosen, or a built-in sound the group no longer lists) or 3 (the sound does
// not fit on the device). While the write runs the list and Cancel are disabled; the saving state
// shows for at least 0.5 seconds.

#include "client/UI/Util/ListenerRegistration.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Wessel/SoundItem.h"
#include "client/UI/Wessel/SoundLibraryItemViewController.h"
#include "client/UI/Wessel/SoundPreview.h"
#include "client/UI/Wessel/TrackedOperation.h"
#include "core/IPC/IPCOperationCallbacks.h"
#include "core/hunting/HuntingRecords.h"
#include "core/updates/UpdateGroup.h"

#include <QDialog>
#include <memory>
#include <optional>

class PageListener;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

class SelectSoundWindowController : public QDialog, public SoundLibraryItemDelegate, public ipc::OperationCallbacks {
  Q_OBJECT
  Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

 public:
  static constexpr int kWritten = 0;
  static constexpr int kCancelled = 1;
  static constexpr int kFailed = 2;
  static constexpr int kDoesNotFit = 3;

  // With the shared service client, the program's custom-sound list and the active item's device.
  explicit SelectSoundWindowController(HuntingAudioFile currentSound, QWidget* parent = nullptr);
  SelectSoundWindowController(HuntingAudioFile currentSound, ServiceClient& ipcClient, CustomSoundList list,
                              std::shared_ptr<const ClientDevice> device, QWidget* parent = nullptr);
  ~SelectSoundWindowController() override;

  // The colour that marks a slot's sound.
  static QColor colorForSlot(qint32 slotNumber);

  const HuntingAudioFile& currentSound() const { return mCurrentSound; }
  bool saving() const { return mSaving; }
  const std::optional<HuntingAudioFile>& updatedAudioFile() const { return mUpdatedAudioFile; }
  const std::optional<OperationToken>& token() const { return mWrite.token(); }
  const QList<SoundLibraryItemViewController*>& soundLibraryItems() const { return mSoundLibraryItems; }
  SoundLibraryItemViewController* selectedRowViewController() const { return mSelectedRow; }

  QLabel* pageTitle() const { return mPageTitle; }
  QLabel* savingLabel() const { return mSavingLabel; }
  QPushButton* saveButton() const { return mSaveButton; }
  QPushButton* cancelButton() const { return mCancelButton; }
  QScrollArea* scrollView() const { return mScrollView; }

  // The table.
  int numberOfRowsInTableView() const { return int(mSoundLibraryItems.size()); }
  QWidget* viewForRow(int row) const;
  double heightOfRow(int row) const;
  // Selects that row (outside the list: nothing changes).
  void selectRow(int row);

  // The interface's actions.
  void saveButtonPressed();
  void cancelButtonPressed();
  // Escape and the window's close button: as Cancel.
  void reject() override;

  // SoundLibraryItemDelegate
  void playButtonClickedForSoundItem(const SoundItemPtr& item) override;

  // ipc::OperationCallbacks
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) override;

 signals:
  void savingChanged(bool saving);

 private:
  SoundItems createSoundItems() const;
  void createSoundViewControllers();
  void resetWindowController();
  void setSaving(bool saving);
  void closeWithResult(int code);
  void stopListening();
  void writeCompleted(const DeviceOpProgress& progress);

  HuntingAudioFile mCurrentSound;
  ServiceClient& mIpcClient;
  ListenerRegistration mListening;
  CustomSoundList mList;
  std::shared_ptr<const ClientDevice> mDevice;
  std::optional<UpdateGroup> mUpdateGroup;
  QList<SoundLibraryItemViewController*> mSoundLibraryItems;
  SoundLibraryItemViewController* mSelectedRow = nullptr;
  TrackedOperation mWrite;
  bool mSaving = false;
  double mSaveStartTime = 0;
  std::optional<HuntingAudioFile> mUpdatedAudioFile;
  SoundPreview* mPreview = nullptr;

  QLabel* mPageTitle = nullptr;
  QLabel* mSavingLabel = nullptr;
  QPushButton* mSaveButton = nullptr;
  QPushButton* mCancelButton = nullptr;
  QScrollArea* mScrollView = nullptr;
};
