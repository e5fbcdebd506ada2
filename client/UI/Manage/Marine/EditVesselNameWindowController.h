#pragma once
// The sheet that renames the vessel of a marine account. The name entry trims the name, takes
// the current one for an empty field and refuses more than 35 characters; a valid name is saved
// by sending the account again with it. The sheet ends with 1 when the service stored this
// request's account, 1002 when the service answered this request with a failure, 0 on cancel.
//
// Page factory window "EditVesselNameWindowController"; argument "customerGuid" (the hub's
// account), else the active item's account.

#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/UI/Widgets/NameEntry/NameEntryWidget.h"

#include <QDialog>
#include <memory>

class FunctionListener;
class QLabel;
class QPushButton;
class ServiceClient;

class EditVesselNameWindowController : public QDialog, private NameEntryDelegate {
  Q_OBJECT

 public:
  static constexpr int kSaveFailed = 1002;

  EditVesselNameWindowController(AccountPtr account, ServiceClient& client, QWidget* parent = nullptr);
  ~EditVesselNameWindowController() override;

  bool savingAccount() const { return mSavingAccount; }
  MarineNameEntryWidget* nameEntryWidget() const { return mWidget; }
  QPushButton* saveButton() const { return mSaveButton; }

  void saveClicked();
  void cancelClicked();

 private:
  void nameEnteredSuccessfully(BaseNameEntryWidget* widget, const QString& name) override;
  void nameEnteredError(BaseNameEntryWidget* widget, const QString& name, const std::optional<Error>& error) override;
  void addAccountComplete(const std::optional<AddAccountResponse>& response);
  void finishSaving(int code);

  AccountPtr mAccount;
  ServiceClient& mClient;
  std::shared_ptr<FunctionListener> mReplies;
  ListenerRegistration mListening;
  MarineNameEntryWidget* mWidget = nullptr;
  QPushButton* mSaveButton = nullptr;
  QPushButton* mCancelButton = nullptr;
  bool mSavingAccount = false;
  // Set from the moment this sheet sent its account until the service answered.
  bool mRequestSent = false;
};
