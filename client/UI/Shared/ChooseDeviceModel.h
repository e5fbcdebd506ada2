#pragma once
// One device row of the pages that let the user choose a device: the web install's device chooser
// and the device selection page of the purchases.

#include "core/device/ClientDevice.h"

#include <QImage>
#include <QString>

class ChooseDeviceModel {
 public:
  explicit ChooseDeviceModel(const ClientDevice& device);
  ChooseDeviceModel(const QString& name, const QImage& image, const ClientDevice& device, const QString& serialNumber);

  const ClientDevice& device() const { return mDevice; }
  const QString& displayName() const { return mDisplayName; }
  const QString& serialDisplay() const { return mSerialDisplay; }
  const QImage& image() const { return mImage; }
  bool selected() const { return mSelected; }
  void setSelected(bool selected) { mSelected = selected; }

 private:
  ClientDevice mDevice;
  QString mDisplayName;
  QString mSerialDisplay;
  QImage mImage;
  bool mSelected = false;
};
