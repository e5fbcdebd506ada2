#include "client/UI/AddDevice/Wellness/PrimaryActivityTrackerWindowController.h"

#include "client/UI/AddDevice/AddDeviceLabels.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/ServerUtil.h"

#include <QLabel>
#include <QPushButton>

PrimaryActivityTrackerWindowController::PrimaryActivityTrackerWindowController(QWidget* parent) : QDialog(parent) {
  PageFrame frame(this, "PrimaryActivityTrackerWindowController",
                  localizedString(QStringLiteral("PreferredActivityTrackerWindowTitle")));
  setModal(true);
  resize(460, 220);
  frame.margins(margin_set::kDialog);
  mHeaderText =
      add_device::stepHeader(localizedString(QStringLiteral("PreferredActivityTrackerHeader")), "headerText", this);
  mBodyText = add_device::stepText(localizedString(QStringLiteral("PreferredActivityTrackerBody")), "bodyText", this);
  mLearnMoreLinkButton = LinkButton::linkButtonWithTitle(
      localizedString(QStringLiteral("LearnMore")), [this] { learnMoreClicked(); }, this);
  mLearnMoreLinkButton->setObjectName(QStringLiteral("learnMoreLinkButton"));
  mLearnMoreLinkButton->setIsExternal(true);
  frame.column()->addWidget(mHeaderText);
  frame.column()->addWidget(mBodyText);
  frame.column()->addWidget(mLearnMoreLinkButton, 0, Qt::AlignLeft);
  frame.column()->addStretch(1);
  mNoButton = frame.addButton(new QPushButton(localizedString(QStringLiteral("No")), this), "noButton", 0);
  mYesButton = frame.addButton(new PrimaryButton(localizedString(QStringLiteral("Yes")), this), "yesButton", 1);
  mYesButton->setDefault(true);
}

QUrl PrimaryActivityTrackerWindowController::learnMoreURL() {
  QUrl url = ServerUtil::kinexaWebsiteURL();
  QString path = url.path();
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  url.setPath(path + QStringLiteral("en-US/help/how-to/"));
  url.setFragment(QStringLiteral("preferred-tracker"));
  return url;
}

void PrimaryActivityTrackerWindowController::learnMoreClicked() { web_links::openWebLink(learnMoreURL()); }
