#pragma once
// The page stack the program instantiates: the main window's content area and every wizard's
// steps. Adds a new root, popping back to the first page of a kind, and sheets over the
// stack's window.

#include "client/external/PageStackController/PageStackController.h"

#include <QMetaObject>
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
  // Shows the dialog as a sheet over the stack's window; `didEnd` gets its end code.
  void beginSheet(QDialog* sheet, std::function<void(int)> didEnd);
};
