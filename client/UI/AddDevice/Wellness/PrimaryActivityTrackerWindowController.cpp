#include "client/UI/AddDevice/Wellness/PrimaryActivityTrackerWindowController.h"

#include "client/UI/AddDevice/AddDeviceLabels.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/ServerUtil.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PrimaryActivityTrackerWindowController::PrimaryActivityTrackerWindowController(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PrimaryActivityTrackerWindowController"));
  setWindowTitle(localizedString(QStringLiteral("PreferredActivityTrackerWindowTitle")));
  setModal(true);
  resize(460, 220);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 16);
  mHeaderText =
      add_device::stepHeader(localizedString(QStringLiteral("PreferredActivityTrackerHeader")), "headerText", this);
  mBodyText = add_device::stepText(localizedString(QStringLiteral("PreferredActivityTrackerBody")), "bodyText", this);
  mLearnMoreLinkButton = LinkButton::linkButtonWithTitle(
      localizedString(QStringLiteral("LearnMore")), [this] { learnMoreClicked(); }, this);
  mLearnMoreLinkButton->setObjectName(QStringLiteral("learnMoreLinkButton"));
  mLearnMoreLinkButton->setIsExternal(true);
  layout->addWidget(mHeaderText);
  layout->addWidget(mBodyText);
  layout->addWidget(mLearnMoreLinkButton, 0, Qt::AlignLeft);
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  mNoButton = new QPushButton(localizedString(QStringLiteral("No")), this);
  mNoButton->setObjectName(QStringLiteral("noButton"));
  mYesButton = new PrimaryButton(localizedString(QStringLiteral("Yes")), this);
  mYesButton->setObjectName(QStringLiteral("yesButton"));
  mYesButton->setDefault(true);
  buttons->addWidget(mNoButton);
  buttons->addWidget(mYesButton);
  layout->addLayout(buttons);
  connect(mYesButton, &QPushButton::clicked, this, &PrimaryActivityTrackerWindowController::yesButtonClicked);
  connect(mNoButton, &QPushButton::clicked, this, &PrimaryActivityTrackerWindowController::noButtonClicked);
}

QUrl PrimaryActivityTrackerWindowController::learnMoreURL() {
  QUrl url = ServerUtil::kinexaWebsiteURL();
  QString path = url.path();
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  url.setPath(path + QStringLiteral("en-US/help/how-to/"));
  url.setFragment(QStringLiteral("preferred-tracker"));
  return url;
}

void PrimaryActivityTrackerWindowController::yesButtonClicked() { endDialog(this, 1); }

void PrimaryActivityTrackerWindowController::noButtonClicked() { endDialog(this, 0); }

void PrimaryActivityTrackerWindowController::learnMoreClicked() { web_links::openWebLink(learnMoreURL()); }
