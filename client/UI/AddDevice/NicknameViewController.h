#pragma once
// Two small steps of the add-device wizard:
//   - NicknameViewController: the user names the new device (at most 20 characters for a device
//     the fitness service syncs, where the name is registered too when its sign-in is stored);
//     the name goes to the wizard's data and to the navigation bar.
//   - ReplacementDeviceViewController: shown when the user already has devices of the same
//     model; Yes (or Replace, with a choice among several) makes the new device the older one's
//     successor, taking over its name; No leaves both alone.

#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Widgets/NameEntry/NameEntryWidget.h"
#include "core/device/ClientDevice.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class AddDeviceData;
class PendingItem;
class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;

namespace add_device {

// The name entry of a step page for `device`: the wizard's name, else the model, to start with;
// `service` null: the fitness service through the shared keychain store.
NicknameEntryWidget* nicknameEntry(NameEntryDelegate* delegate, const AddDeviceData* data,
                                   const ClientDevicePtr& device, std::shared_ptr<NicknameService> service,
                                   QWidget* parent);
// A saved nickname: the wizard's name, and the navigation bar's.
void nicknameSaved(AddDeviceData* data, const QString& name);

}  // namespace add_device

class NicknameViewController : public QWidget, public NameEntryDelegate {
  Q_OBJECT

 public:
  // `service` null: the fitness service through the shared keychain store.
  NicknameViewController(AddDeviceData* data, PendingItem& pendingItem,
                         std::shared_ptr<NicknameService> service = nullptr, QWidget* parent = nullptr);
  ~NicknameViewController() override;

  void setDelegate(QObject* delegate) { mDelegate = delegate; }
  // The names of the devices already kept: a name one of them has takes a number.
  void setKeptNames(const QStringList& names);
  void next();
  bool isQueryRunning() const { return mIsQueryRunning; }
  NicknameEntryWidget* nicknameEntryWidget() const { return mNicknameEntryWidget; }
  QPushButton* nextButton() const { return mNextButton; }
  QLabel* bodyText() const { return mNicknameBody; }

  // NameEntryDelegate
  void nameEnteredSuccessfully(BaseNameEntryWidget* widget, const QString& name) override;
  void nameEnteredError(BaseNameEntryWidget* widget, const QString& name, const std::optional<Error>& error) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The texts as they stand when the page shows: the name goes to the fitness service only
  // when the user signed in on the account step (it may have been skipped).
  void showTexts();

  ClientDevicePtr mDevice;
  QPointer<AddDeviceData> mDeviceData;
  QPointer<QObject> mDelegate;
  NicknameEntryWidget* mNicknameEntryWidget = nullptr;
  bool mIsQueryRunning = false;
  QLabel* mNicknameHeader = nullptr;
  QLabel* mNicknameBody = nullptr;
  QLabel* mNicknameExample = nullptr;
  QPushButton* mNextButton = nullptr;
  QStringList mKeptNames;
};

class ReplacementDeviceViewController : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRadioRowHeight = 25;
  static constexpr int kRadioRowWidth = 300;

  // `devices` is never empty (the wizard offers the step only with an older device).
  ReplacementDeviceViewController(QList<ClientDevice> devices, AddDeviceData* data, QObject* delegate,
                                  PendingItem& pendingItem, QWidget* parent = nullptr);

  void yesClicked();
  void noClicked();
  void radioButtonPressed(int row);

  const std::optional<ClientDevice>& oldDevice() const { return mOldDevice; }
  const QList<ClientDevice>& oldDevices() const { return mOldDevices; }
  const QList<QRadioButton*>& radioButtons() const { return mRadioButtons; }
  QLabel* titleText() const { return mTitleText; }
  QLabel* descriptionText() const { return mDescriptionText; }
  QPushButton* yesButton() const { return mYesButton; }
  QPushButton* noButton() const { return mNoButton; }

 private:
  void createRadioButtonMatrix();
  void moveOn();

  ClientDevicePtr mDevice;
  QList<ClientDevice> mOldDevices;
  QPointer<AddDeviceData> mDeviceData;
  QPointer<QObject> mDelegate;
  std::optional<ClientDevice> mOldDevice;
  QList<QRadioButton*> mRadioButtons;
  QButtonGroup* mRadioGroup = nullptr;
  QLabel* mTitleText = nullptr;
  QLabel* mDescriptionText = nullptr;
  QWidget* mOldDevicesView = nullptr;
  QPushButton* mYesButton = nullptr;
  QPushButton* mNoButton = nullptr;
};
