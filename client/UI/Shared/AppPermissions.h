#pragma once
// The question asked before a store app whose permissions changed is installed: the app's name
// and one line per permission it asks for, with "Allow" (the default) and "Don't Allow". It runs
// as a modal window through the dialog runner, so tests answer it; the page factory also offers
// it as "AppPermissionsWindowController" (arguments "appName" and "permissions").

#include "core/Zantrio/ZantrioRecords.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

class AppPermissionsWindowController final : public QDialog {
  Q_OBJECT

 public:
  static constexpr char kName[] = "AppPermissionsWindowController";

  AppPermissionsWindowController(const QString& appName, const QStringList& permissions, QWidget* parent = nullptr);

  // The body: the app's name in the opening text, two line breaks, then the line of each known
  // permission (names compared without case; unknown names give no line), each ending in a line
  // break.
  static QString permissionsBody(const QString& appName, const QStringList& permissions);
  // The key of a permission's line; empty for an unknown name.
  static QString permissionKey(const QString& permission);

  QLabel* messageField() const { return mMessage; }
  QLabel* bodyField() const { return mBody; }
  QPushButton* allowButton() const { return mAllow; }
  QPushButton* dontAllowButton() const { return mDontAllow; }

 private:
  QLabel* mMessage = nullptr;
  QLabel* mBody = nullptr;
  QPushButton* mAllow = nullptr;
  QPushButton* mDontAllow = nullptr;
};

// Asks the user about the app's permissions: `decided` gets true when they were allowed (while
// `asker` lives).
void askPermissions(const AppItem& app, QWidget* asker, std::function<void(bool)> decided);
