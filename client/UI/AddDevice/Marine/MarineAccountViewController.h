#pragma once
// The add-vessel wizard's account step: the user signs in to the maker's store account or
// creates one (the store sign-in sheet, "ITServicesSsoWindowController" of the page factory);
// the service is then asked whether it already holds the account. A new account moves the
// wizard on to the vessel step; a known one completes the wizard at once with its stored vessel
// (when a product is being added) or opens that account's page. An account signed in before the
// wizard (on the search page) is taken over: Continue moves on.

#include "client/UI/AddDevice/Marine/AddAccountData.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/IPC/IPCAccountCallbacks.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class IPCClientListener;
class PendingItem;
class QLabel;
class QPushButton;
class ServiceClient;
class WizardDelegate;

class MarineAccountViewController : public QWidget, public PageStackViewController, public ipc::AccountCallbacks {
  Q_OBJECT

 public:
  static constexpr int kCreateAccountState = 6;
  static constexpr int kSignInState = 4;
  static constexpr int kTicketCount = 2;

  // `deviceName`: the model or card name the wizard runs for; empty for an account alone.
  MarineAccountViewController(ServiceClient& client, QString deviceName, std::shared_ptr<AddAccountData> addAccountData,
                              PendingItem& pendingItem, QWidget* parent = nullptr);
  ~MarineAccountViewController() override;

  void setDelegate(QObject* wizard);

  void createAccountButtonPressed();
  void signInButtonPressed();
  void cancelOrContinueButton();
  void showSSOSheet(int ssoState, int ticketCount);
  void getAccountComplete(const std::optional<GetAccountResponse>& response) override;

  bool isRetrievingAccount() const { return mRetrievingAccount; }
  bool isAccountStepComplete() const { return mAccountStepComplete; }
  bool isRegistering() const { return mRegistering; }
  const std::optional<Account>& account() const { return mAccount; }
  QLabel* header() const { return mHeader; }
  QLabel* description() const { return mDescription; }
  QLabel* note() const { return mNote; }
  QPushButton* createAccountButton() const { return mCreateAccountButton; }
  QPushButton* signInButton() const { return mSignInButton; }
  QPushButton* cancelOrContinue() const { return mCancelOrContinueButton; }

  // PageStackViewController
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 private:
  void signedIn(const QString& customerGuid, const QString& email);

  ServiceClient& mClient;
  QString mDeviceName;
  std::shared_ptr<AddAccountData> mAddAccountData;
  PendingItem& mPendingItem;
  QPointer<QObject> mWizard;
  WizardDelegate* mDelegate = nullptr;
  ListenerRegistration mListening;

  std::optional<Account> mAccount;
  bool mRetrievingAccount = false;
  bool mAccountStepComplete = false;
  bool mRegistering = false;

  QLabel* mHeader = nullptr;
  QLabel* mDescription = nullptr;
  QLabel* mNote = nullptr;
  QPushButton* mCreateAccountButton = nullptr;
  QPushButton* mSignInButton = nullptr;
  QPushButton* mCancelOrContinueButton = nullptr;
};
