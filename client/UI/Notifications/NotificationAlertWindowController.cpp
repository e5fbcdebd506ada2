#include "client/UI/Notifications/NotificationAlertWindowController.h"

#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

NotificationAlertWindowController::NotificationAlertWindowController(PageNotificationPtr banner, QWidget* parent)
    : QDialog(parent),
      mTitle(banner->title()),
      mBody(banner->displayText()),
      mLink(banner->actionTitle()),
      mClose(localizedString(QStringLiteral("Close"))),
      mAction(banner->action()) {
  PageFrame frame(this, "NotificationAlertWindowController", mTitle);
  setMinimumWidth(420);
  frame.margins(margin_set::kAlert);
  QLabel* title = frame.title(mTitle, "titleField", title_level::kDialog, Qt::PlainText);
  setBoldFont(title);
  title->setVisible(!mTitle.isEmpty());
  frame.message(mBody, "bodyField", Qt::PlainText);
  mLinkButton = new LinkButton(mLink, this);
  mLinkButton->setObjectName(QStringLiteral("linkButton"));
  mLinkButton->setCursor(Qt::PointingHandCursor);
  mLinkButton->setHidden(mLink.isEmpty());
  frame.buttonRow()->insertWidget(0, mLinkButton);
  mCloseButton = frame.addButton(new QPushButton(mClose, this), "closeButton");
  mCloseButton->setDefault(true);
  connect(mLinkButton, &QPushButton::clicked, this, &NotificationAlertWindowController::linkClicked);
  connect(mCloseButton, &QPushButton::clicked, this, &NotificationAlertWindowController::closeClicked);
}

void NotificationAlertWindowController::closeClicked() { endDialog(this, QDialog::Accepted); }

void NotificationAlertWindowController::linkClicked() {
  if (mAction) mAction();
}
