#pragma once
// The fitness-account sign-in sheet of one device (the device being added, else the active
// device): the sign-in page with the fitness-account exchanger behind it. Success copies what
// the exchange learned (readable as results()), tells the program the fitness account is
// active and ends with 1; a cancel ends with 0; keychain and server failures keep the sheet
// open with the page's alerts; any other status removes the device's token and ends with 0.

#include "client/UI/SSO/SSOWindowController.h"
#include "client/UI/Shared/KinexaTicketExchanger.h"
#include "client/UI/Shared/SignInSheets.h"

class ActiveItem;
class PendingItem;
class ServiceClient;

class KinexaSsoWindowController final : public SSOWindowController, public KinexaSignInSheet {
  Q_OBJECT

 public:
  KinexaSsoWindowController(std::shared_ptr<SSOConfig> config, ServiceClient& ipcClient,
                            std::optional<QList<AccessPoint>> accessPoints, ActiveItem& activeItem,
                            PendingItem& pendingItem, QWidget* parent = nullptr);

  TicketExchanger* ticketExchanger() const override { return mExchanger.get(); }
  KinexaTicketExchanger* kinexaTicketExchanger() const { return mExchanger.get(); }
  const std::shared_ptr<const ClientDevice>& device() const { return mDevice; }
  const KinexaSignInResults& results() const override { return mResults; }

  void completedWithStatus(int status, const std::optional<Error>& error) override;

 private:
  std::shared_ptr<const ClientDevice> mDevice;
  std::unique_ptr<KinexaTicketExchanger> mExchanger;
  KinexaSignInResults mResults;
};
