#pragma once
// Bases for the pages of a stack whose wish to the navigation bar is fixed, so that each page
// states it once by what it is (see NavBarAware.h for how the bar reads a page's wishes):
//   - HomeLockedPage: the Home button stays disabled while the page shows;
//   - BackButtonPage: the back bar is shown while the page shows.

#include "client/UI/Shared/NavBarAware.h"
#include "client/external/PageStackController/PageStackController.h"

#include <QWidget>

class HomeLockedPage : public QWidget, public PageStackViewController, public DisablesHomeButton {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  ~HomeLockedPage() override;

  bool disableHomeButton() const override { return true; }
};

class BackButtonPage : public QWidget, public PageStackViewController, public ShowsBackButton {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  ~BackButtonPage() override;

  bool showBackButton() const override { return true; }
};
