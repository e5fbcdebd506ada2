#pragma once
// A banner shown as a modal alert window: its title, its text, its action as a link and a
// close button. The link runs the action and leaves the window open.

#include "client/UI/Shared/PageNotification.h"

#include <QDialog>

class QPushButton;

class NotificationAlertWindowController final : public QDialog {
  Q_OBJECT

 public:
  explicit NotificationAlertWindowController(PageNotificationPtr banner, QWidget* parent = nullptr);

  const QString& title() const { return mTitle; }
  const QString& body() const { return mBody; }
  const QString& link() const { return mLink; }
  const QString& closeText() const { return mClose; }
  QPushButton* linkButton() const { return mLinkButton; }
  QPushButton* closeButton() const { return mCloseButton; }

  void closeClicked();
  void linkClicked();

 private:
  QString mTitle;
  QString mBody;
  QString mLink;
  QString mClose;
  PageNotification::Action mAction;
  QPushButton* mLinkButton = nullptr;
  QPushButton* mCloseButton = nullptr;
};
