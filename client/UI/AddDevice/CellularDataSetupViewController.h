#pragma once
// A page of the add-device wizard's last step for a device with cellular data and an IMEI: it
// explains how to activate the device's data plan on the carrier's web site, shows the IMEI with
// a copy button and opens the carrier's pages in the user's browser (their addresses are
// settings). It sends nothing itself. Skip on the first view and Next on the second both move the
// wizard on; Connect shows the second view, and there is no way back.

#include "core/Shared/Query/KinexaRegistration/KinexaDeviceSettingsQueries.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

class CellularDataSetupViewController : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTransitionMilliseconds = 150;

  explicit CellularDataSetupViewController(QString imei, QWidget* parent = nullptr);

  // The carrier and its two pages, from the settings.
  static GetCellularDataInfoResponse carrierInfo();

  void setDelegate(QObject* delegate) { mDelegate = delegate; }
  const QString& imei() const { return mIMEI; }
  const QString& activationURL() const { return mActivationURL; }
  const QString& supportURL() const { return mSupportURL; }
  QWidget* currentView() const;
  QWidget* activationView() const { return mActivationView; }
  QWidget* connectView() const { return mConnectView; }

  void contactSupportClicked();
  void skipClicked();
  void connectClicked();
  void copyIMEIClicked();
  void openCarrierClicked();
  void nextClicked();

 private:
  QWidget* makeActivationView();
  QWidget* makeConnectView();
  void moveOn();
  // A text of the strings table with the carrier's name in place of its "%@" places (at most
  // two: VerizonActivationBody names the carrier twice).
  QString text(const char* key) const;

  QString mIMEI;
  QString mCarrierName;
  QString mActivationURL;
  QString mSupportURL;
  QPointer<QObject> mDelegate;
  QStackedWidget* mContainerView = nullptr;
  QWidget* mActivationView = nullptr;
  QWidget* mConnectView = nullptr;
  QLineEdit* mIMEITextField = nullptr;
};
