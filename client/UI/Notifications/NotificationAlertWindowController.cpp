#include "client/UI/Notifications/NotificationAlertWindowController.h"

#include "client/Util/WidgetHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

NotificationAlertWindowController::NotificationAlertWindowController(PageNotificationPtr banner, QWidget* parent)
    : QDialog(parent),
      mTitle(banner->title()),
      mBody(banner->displayText()),
      mLink(banner->actionTitle()),
      mClose(localizedString(QStringLiteral("Close"))),
      mAction(banner->action()) {
  setObjectName(QStringLiteral("NotificationAlertWindowController"));
  setWindowTitle(mTitle);
  setMinimumWidth(420);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 16);
  auto* title = new QLabel(mTitle, this);
  title->setObjectName(QStringLiteral("titleField"));
  title->setTextFormat(Qt::PlainText);
  QFont font = title->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.2);
  title->setFont(font);
  title->setVisible(!mTitle.isEmpty());
  auto* body = new QLabel(mBody, this);
  body->setObjectName(QStringLiteral("bodyField"));
  body->setTextFormat(Qt::PlainText);
  body->setWordWrap(true);
  layout->addWidget(title);
  layout->addWidget(body);
  auto* buttons = new QHBoxLayout;
  mLinkButton = new QPushButton(mLink, this);
  mLinkButton->setObjectName(QStringLiteral("linkButton"));
  mLinkButton->setFlat(true);
  mLinkButton->setCursor(Qt::PointingHandCursor);
  mLinkButton->setHidden(mLink.isEmpty());
  mCloseButton = new QPushButton(mClose, this);
  mCloseButton->setObjectName(QStringLiteral("closeButton"));
  mCloseButton->setDefault(true);
  buttons->addWidget(mLinkButton);
  buttons->addStretch(1);
  buttons->addWidget(mCloseButton);
  layout->addLayout(buttons);
  connect(mLinkButton, &QPushButton::clicked, this, &NotificationAlertWindowController::linkClicked);
  connect(mCloseButton, &QPushButton::clicked, this, &NotificationAlertWindowController::closeClicked);
}

void NotificationAlertWindowController::closeClicked() { endDialog(this, QDialog::Accepted); }

void NotificationAlertWindowController::linkClicked() {
  if (mAction) mAction();
}
