#pragma once
// The mount point of a device paired over ANT-FS (mount type 3): it stands in for a volume and is
// named by the device's unit id. Device type and manufacturer id are kept in their low 8 bits.

#include "DeviceLib/DeviceIO/MountPoint.h"

class AntDeviceIdentifier;

class ANTFSMountPoint : public MountPoint {
 public:
  static constexpr char kClassName[] = "ANTFSMountPoint";

  ANTFSMountPoint() = default;
  explicit ANTFSMountPoint(const AntDeviceIdentifier& identifier);
  ANTFSMountPoint(quint32 deviceID, quint8 deviceType, quint8 manufacturerID, QString model)
      : mDeviceID(deviceID), mDeviceType(deviceType), mManufacturerID(manufacturerID), mModel(std::move(model)) {}

  qint32 mountType() const override { return kMountTypeAntFS; }
  bool connected() const override { return true; }
  MountPointPtr disconnectedRepresentation() const override { return std::make_shared<ANTFSMountPoint>(*this); }
  bool isEqual(const MountPoint& other) const override;
  size_t hash() const override { return 961 + 31 * size_t(quint32(mountType())) + size_t(mDeviceID); }
  QString description() const override;
  void encodeObject(Coder& coder) const override { coder.encodeRecord(*this); }

  quint32 deviceID() const { return mDeviceID; }
  quint8 deviceType() const { return mDeviceType; }
  quint8 manufacturerID() const { return mManufacturerID; }
  const QString& model() const { return mModel; }

  void encodeWithCoder(Coder& coder) const;
  static ANTFSMountPoint initWithCoder(Decoder& decoder);

 private:
  quint32 mDeviceID = 0;
  quint8 mDeviceType = 0;
  quint8 mManufacturerID = 0;
  QString mModel;
};

Q_DECLARE_METATYPE(ANTFSMountPoint)
