#pragma once
// The device-registration web service's unit queries:
// - GetDeviceManualsDelegate: POST "Lorvan/ProtobufApi/UnitService/GetUnitManuals" with a
//   UnitManualsRequest naming the unit id only; the manuals become named links.
// - IsDeviceRegisteredDelegate: POST "Lorvan/ProtobufApi/UnitService/IsContactRegisteredForUnit"
//   with a ContactRegisteredForUnitRequest describing the device; the answer is a flag.

#include "core/Shared/Query/AbstractProtoDelegate.h"
#include "core/device/DeviceRecords.h"

class GetDeviceManualsDelegate : public TypedServerRequestDelegate<QList<Hyperlink>, AbstractProtoDelegate> {
 public:
  static constexpr const char kPath[] = "UnitService/GetUnitManuals";

  explicit GetDeviceManualsDelegate(quint32 unitId);
  quint32 deviceID() const { return mUnitId; }

  std::unique_ptr<google::protobuf::MessageLite> buildMessage() override;
  // The manuals with both a name and an address, in the server's order
  // (empty when none has both); nothing for an empty body or an answer without manuals; the
  // error ("ServerRequest", 0) when the body does not parse.
  std::optional<QList<Hyperlink>> translateBody(const QByteArray& data, Error* error) override;

 private:
  quint32 mUnitId;
};

class IsDeviceRegisteredDelegate : public TypedServerRequestDelegate<bool, AbstractProtoDelegate> {
 public:
  static constexpr const char kPath[] = "UnitService/IsContactRegisteredForUnit";

  explicit IsDeviceRegisteredDelegate(UnitDescription device);

  std::unique_ptr<google::protobuf::MessageLite> buildMessage() override;
  // A bool (false when the answer leaves the flag out); nothing for an empty body; the error
  // ("ServerRequest", 0) when the body does not parse.
  std::optional<bool> translateBody(const QByteArray& data, Error* error) override;

 private:
  UnitDescription mDevice;
};
