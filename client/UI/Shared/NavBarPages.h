#pragma once
// Bases for the pages of a stack whose wish to the navigation bar is fixed, so that each page
// states it once by what it is (see NavBarAware.h for how the bar reads a page's wishes):
//   - HomeLockedPage: the Home button stays disabled while the page shows;
//   - BackButtonPage: the back bar is shown while the page shows.

#include "client/external/PageStackController/PageStackController.h"

#include <QWidget>

class HomeLockedPage : public QWidget, public PageStackViewController {
  Q_OBJECT
  Q_PROPERTY(bool disableHomeButton READ disableHomeButton NOTIFY disableHomeButtonChanged)

 public:
  using QWidget::QWidget;
  ~HomeLockedPage() override;

  bool disableHomeButton() const { return true; }

 signals:
  void disableHomeButtonChanged(bool disabled);
};

class BackButtonPage : public QWidget, public PageStackViewController {
  Q_OBJECT
  Q_PROPERTY(bool showBackButton READ showBackButton NOTIFY showBackButtonChanged)

 public:
  using QWidget::QWidget;
  ~BackButtonPage() override;

  bool showBackButton() const { return true; }

 signals:
  void showBackButtonChanged();
};
