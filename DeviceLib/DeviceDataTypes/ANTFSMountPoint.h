#pragma once
// The mount points of devices reached through the ANT stick, named by the device's unit id as an
// ANT search found it: a device paired over ANT-FS (mount type 3, ANTFSMountPoint) and a device
// that speaks the packet protocol over ANT (mount type 2, AntDodozeModeMountPoint). They stand in
// for a volume and always count as connected; two are equal when they are of the same kind and
// name the same unit (the model does not count). Device type and manufacturer id are kept in
// their low 8 bits; the coded form is the unit id (u32), device type and manufacturer id (u16
// each) and the model.

#include "DeviceLib/DeviceIO/MountPoint.h"

class AntDeviceIdentifier;

template <class Self, qint32 Type>
class AntIdentityMountPoint : public MountPoint {
 public:
  AntIdentityMountPoint() = default;
  explicit AntIdentityMountPoint(const AntDeviceIdentifier& identifier);
  AntIdentityMountPoint(quint32 deviceID, quint8 deviceType, quint8 manufacturerID, QString model)
      : mDeviceID(deviceID), mDeviceType(deviceType), mManufacturerID(manufacturerID), mModel(std::move(model)) {}

  qint32 mountType() const override { return Type; }
  bool connected() const override { return true; }
  MountPointPtr disconnectedRepresentation() const override {
    return std::make_shared<Self>(mDeviceID, mDeviceType, mManufacturerID, mModel);
  }
  bool isEqual(const MountPoint& other) const override {
    const auto* o = dynamic_cast<const Self*>(&other);
    return o && o->mountType() == mountType() && o->mDeviceID == mDeviceID;
  }
  size_t hash() const override { return 961 + 31 * size_t(quint32(mountType())) + size_t(mDeviceID); }
  QString description() const override {
    return QStringLiteral("%1 %2 (%3)").arg(QLatin1String(Self::kClassName)).arg(mDeviceID).arg(mModel);
  }
  void encodeObject(Coder& coder) const override;

  quint32 deviceID() const { return mDeviceID; }
  quint8 deviceType() const { return mDeviceType; }
  quint8 manufacturerID() const { return mManufacturerID; }
  const QString& model() const { return mModel; }

  void encodeWithCoder(Coder& coder) const;
  static Self initWithCoder(Decoder& decoder);

 private:
  quint32 mDeviceID = 0;
  quint8 mDeviceType = 0;
  quint8 mManufacturerID = 0;
  QString mModel;
};

class ANTFSMountPoint : public AntIdentityMountPoint<ANTFSMountPoint, kMountTypeAntFS> {
 public:
  static constexpr char kClassName[] = "ANTFSMountPoint";
  using AntIdentityMountPoint::AntIdentityMountPoint;
};

class AntDodozeModeMountPoint : public AntIdentityMountPoint<AntDodozeModeMountPoint, kMountTypeDodozeModeANT>,
                                public DodozeModeMountPoint {
 public:
  static constexpr char kClassName[] = "AntDodozeModeMountPoint";
  using AntIdentityMountPoint::AntIdentityMountPoint;
  quint32 deviceID() const override { return AntIdentityMountPoint::deviceID(); }
};

extern template class AntIdentityMountPoint<ANTFSMountPoint, kMountTypeAntFS>;
extern template class AntIdentityMountPoint<AntDodozeModeMountPoint, kMountTypeDodozeModeANT>;

Q_DECLARE_METATYPE(ANTFSMountPoint)
Q_DECLARE_METATYPE(AntDodozeModeMountPoint)
