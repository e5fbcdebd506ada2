#pragma once
// The cellular data pod of devices with a cellular modem: how to activate the device's data plan
// with its carrier, a sheet with the device's IMEI (with a copy button) and the activation steps,
// and links to the carrier's activation and support pages. The carrier's name and pages are
// settings of the program.

#include "client/UI/Manage/Utilities/UtilityPod.h"
#include "core/device/ClientDevice.h"

#include <QDialog>
#include <QUrl>
#include <memory>

class QLabel;
class QPushButton;

// The carrier data the pod shows, from the program's settings.
struct CellularDataInfo {
  QString carrierName;
  QUrl activationURL;
  QUrl supportURL;
  static CellularDataInfo fromSettings();
};

// The sheet with the IMEI and the activation steps.
class CellularDeviceIdWindowController : public QDialog {
  Q_OBJECT

 public:
  CellularDeviceIdWindowController(std::shared_ptr<const ClientDevice> device, QWidget* parent = nullptr);

  const QString& IMEI() const { return mIMEI; }
  QLabel* IMEITextField() const { return mIMEIField; }
  void copyIMEI();
  void openCarrierClicked();
  void closeClicked();

 private:
  QString mIMEI;
  CellularDataInfo mInfo;
  QLabel* mIMEIField = nullptr;
};

class CellularDataViewController : public UtilityPod {
  Q_OBJECT

 public:
  explicit CellularDataViewController(std::shared_ptr<const ClientDevice> device, QWidget* parent = nullptr);

  const QUrl& activationURL() const { return mInfo.activationURL; }
  const QUrl& supportURL() const { return mInfo.supportURL; }
  void connectWithCarrierLinkClicked();
  void supportLinkClicked();

 private:
  std::shared_ptr<const ClientDevice> mDevice;
  CellularDataInfo mInfo;
};
