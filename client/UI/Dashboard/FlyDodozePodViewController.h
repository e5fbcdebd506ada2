#pragma once
// The aviation database pod: the program installs no aviation databases itself; the pod points
// to the maker's aviation-database web page (a setting, DashboardLinks.h).

#include "client/UI/Dashboard/DashboardPodController.h"

class QLabel;
class QPushButton;

class FlyDodozePodViewController : public DashboardPodController {
  Q_OBJECT

 public:
  FlyDodozePodViewController(DashboardViewController* dashboard, ActiveItem& activeItem);
  QPushButton* flyDodozeButton() const { return mButton; }
  // The button's action; false when the address is not an http(s) address.
  bool goToFlyDodoze();

 private:
  QLabel* mTitle = nullptr;
  QLabel* mBody = nullptr;
  QPushButton* mButton = nullptr;
};
