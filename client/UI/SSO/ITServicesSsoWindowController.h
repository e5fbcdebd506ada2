#pragma once
// The store-account sign-in sheet: the sign-in page with the store exchanger behind it. It ends
// with 1 once the store session is kept (readable as `result`, storeSignInOf of its window); with two tickets asked
// for, the second one gives the user's fitness account the marine user role, without waiting. Keychain and server
// failures keep it open with the page's alerts.

#include "client/UI/SSO/SSOWindowController.h"
#include "client/UI/Shared/ITServicesTicketExchanger.h"
#include "client/UI/Shared/SignInSheets.h"

class ITServicesSsoWindowController final : public SSOWindowController, public StoreSignInSheet {
  Q_OBJECT

 public:
  explicit ITServicesSsoWindowController(std::shared_ptr<SSOConfig> config, QWidget* parent = nullptr);

  TicketExchanger* ticketExchanger() const override { return mExchanger.get(); }
  const std::optional<ITServicesData>& result() const override { return mResult; }

  void completedWithStatus(int status, const std::optional<Error>& error) override;

 private:
  std::unique_ptr<ITServicesTicketExchanger> mExchanger;
  std::optional<ITServicesData> mResult;
};
