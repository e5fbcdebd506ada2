#include "client/UI/SSO/SSOWindowController.h"

#include "client/UI/Shared/SSOViewController.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SSOWindowController::SSOWindowController(std::shared_ptr<SSOConfig> config, QWidget* parent)
    : QDialog(parent), mConfig(config ? std::move(config) : std::make_shared<SSOConfig>(kSsoStateSignIn)) {
  PageFrame frame(this, "SSOWindowController", localizedString(QStringLiteral("SignIn")));
  resize(520, 640);
  mHeaderSection = new QWidget(this);
  auto* header = new QVBoxLayout(mHeaderSection);
  constexpr QMargins kHeader{12, 8, 12, 4};
  header->setContentsMargins(kHeader);
  mHeaderTitle = new QLabel(mHeaderSection);
  setBoldFont(mHeaderTitle, title_level::kDialog);
  mHeaderBody = new QLabel(mHeaderSection);
  mHeaderBody->setWordWrap(true);
  header->addWidget(mHeaderTitle);
  header->addWidget(mHeaderBody);
  frame.column()->addWidget(mHeaderSection);
  mSsoViewController = new SSOViewController(this);
  frame.column()->addWidget(mSsoViewController, 1);
  mCloseButton = frame.addButton(new QPushButton(this), nullptr);
  mCloseButton->setAutoDefault(false);
  connect(mCloseButton, &QPushButton::clicked, this, &SSOWindowController::closeButtonPressed);
}

SSOWindowController::~SSOWindowController() = default;

void SSOWindowController::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (mLoaded) return;
  mLoaded = true;
  windowDidLoad();
}

void SSOWindowController::windowDidLoad() {
  const bool instructions = mConfig->ssoInstructions() == kSsoInstructionsSignIn;
  mHeaderTitle->setText(instructions ? localizedString(QStringLiteral("SignIn")) : QString());
  mHeaderBody->setText(instructions ? localizedString(QStringLiteral("SignInToContinue")) : QString());
  mHeaderSection->setVisible(instructions);
  mCloseButton->setText(localizedString(QStringLiteral("Cancel")));
  mSsoViewController->loadSsoWidget(ticketExchanger(), mConfig);
}

void SSOWindowController::closeButtonPressed() { mSsoViewController->cancel(); }

void SSOWindowController::reject() { closeButtonPressed(); }
