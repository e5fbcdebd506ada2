#pragma once
// The sign-in sheet: a header (shown for the "sign in to continue" instructions), the embedded
// sign-in page and a Cancel button. Each kind of sheet supplies its own ticket exchanger, which
// reports to it; the page is loaded when the sheet first shows.

#include "client/UI/Shared/SSOConfig.h"
#include "client/UI/Shared/TicketExchanger.h"

#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;
class SSOViewController;

class SSOWindowController : public QDialog, public SSODelegate {
  Q_OBJECT

 public:
  ~SSOWindowController() override;

  const std::shared_ptr<SSOConfig>& config() const { return mConfig; }
  SSOViewController* ssoViewController() const { return mSsoViewController; }
  QWidget* headerSection() const { return mHeaderSection; }
  QLabel* headerTitleTextField() const { return mHeaderTitle; }
  QLabel* headerBodyTextField() const { return mHeaderBody; }
  QPushButton* closeButton() const { return mCloseButton; }
  virtual TicketExchanger* ticketExchanger() const = 0;

  void closeButtonPressed();

 protected:
  explicit SSOWindowController(std::shared_ptr<SSOConfig> config, QWidget* parent = nullptr);
  // The header, the Cancel button's title and the page's first load.
  virtual void windowDidLoad();
  void showEvent(QShowEvent* event) override;
  // Escape and the window's close box cancel, as the Cancel button does.
  void reject() override;

 private:
  std::shared_ptr<SSOConfig> mConfig;
  SSOViewController* mSsoViewController = nullptr;
  QWidget* mHeaderSection = nullptr;
  QLabel* mHeaderTitle = nullptr;
  QLabel* mHeaderBody = nullptr;
  QPushButton* mCloseButton = nullptr;
  bool mLoaded = false;
};
