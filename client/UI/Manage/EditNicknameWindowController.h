#pragma once
// The sheet in which the user gives a device a new nickname (the information tab and the device
// hub use it). Its name entry checks the name and, for a device of the fitness service that is
// signed in, sets it there too; then the window tells the service the new nickname and ends with
// 1. Cancel ends with 0 and saves nothing; a failed save keeps the sheet open.

#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/NameEntry/NameEntryWidget.h"
#include "core/device/ClientDevice.h"

#include <QDialog>
#include <memory>

class OAuthUtil;
class QLabel;
class QPushButton;

class EditNicknameWindowController : public QDialog, private NameEntryDelegate {
  Q_OBJECT
  Q_PROPERTY(bool isQueryRunning READ isQueryRunning NOTIFY isQueryRunningChanged)

 public:
  // `service` null: the fitness service's, with the shared keychain.
  EditNicknameWindowController(std::shared_ptr<const ClientDevice> device, ServiceClient& client,
                               std::shared_ptr<NicknameService> service = nullptr, QWidget* parent = nullptr);
  ~EditNicknameWindowController() override;

  quint32 unitId() const { return mUnitId; }
  bool isQueryRunning() const { return mIsQueryRunning; }
  NicknameEntryWidget* nicknameEntryWidget() const { return mWidget; }
  QPushButton* saveButton() const { return mSaveButton; }
  QPushButton* cancelButton() const { return mCancelButton; }

  void saveClicked();
  void cancelClicked();

 signals:
  void isQueryRunningChanged(bool running);

 private:
  void nameEnteredSuccessfully(BaseNameEntryWidget* widget, const QString& name) override;
  void nameEnteredError(BaseNameEntryWidget* widget, const QString& name, const std::optional<Error>& error) override;
  void setQueryRunning(bool running);

  quint32 mUnitId = 0;
  ServiceClient& mClient;
  bool mIsQueryRunning = false;
  NicknameEntryWidget* mWidget = nullptr;
  QLabel* mTitle = nullptr;
  QPushButton* mSaveButton = nullptr;
  QPushButton* mCancelButton = nullptr;
};
