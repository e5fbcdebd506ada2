#pragma once
// The page stack the program instantiates: the main window's content area and every wizard's
// steps. Adds a new root, popping back to the first page of a kind, and sheets over the
// stack's window.

#include "client/external/PageStackController/PageStackController.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <functional>

class QDialog;

class NavigationController : public PageStackController {
  Q_OBJECT

 public:
  explicit NavigationController(const QRect& frame);
  NavigationController(const QRect& frame, UsageTelemetry& telemetry);

  // The same as setViewControllers() with that one page.
  void setRootViewController(QWidget* page, bool animated);
  // Pops to the lowest page that is a `kind` (or a subclass); the pages removed.
  QList<QWidget*> popToKindOfViewController(const QMetaObject& kind, bool animated);
  // For each kind in order, pops to the lowest page of that kind; the first kind found wins.
  QList<QWidget*> priorityPopToKindOfViewController(const QList<const QMetaObject*>& kinds, bool animated);
  // The same for the pages of other parts, their kinds named by class (PageKinds.h).
  QList<QWidget*> popToKindOfViewController(const char* kindName, bool animated);
  QList<QWidget*> priorityPopToKindsNamed(const QList<const char*>& kindNames, bool animated);
  // The way back to the dashboard, "back to the dashboard": pops to the lowest page of the
  // dashboard's kind (kDashboardPageKind); nothing is popped when no page of the stack is one.
  QList<QWidget*> popToHome(bool animated);
  // Shows the dialog as a sheet over the stack's window; `didEnd` gets its end code.
  void beginSheet(QDialog* sheet, std::function<void(int)> didEnd);

  // A page that stays on top while it is on the stack (the first start's welcome page): a push or
  // a reset to a new root page asked for meanwhile (a device's dashboard opened as the device
  // arrives) waits, and runs, in order, once the page leaves through dismissPageKeptOnTop().
  void keepOnTop(QWidget* page);
  QWidget* pageKeptOnTop() const;
  void dismissPageKeptOnTop(bool animated);
  // The stack's own, held back while a page is kept on top.
  void pushViewController(QWidget* page, bool animated);
  void resetToRootAndPushViewController(QWidget* page, bool animated);

 private:
  struct Waiting {
    QPointer<QWidget> page;
    bool reset = false;
  };
  bool holdsBack(QWidget* page, bool reset);

  QPointer<QWidget> mKeptOnTop;
  QList<Waiting> mWaiting;
};
