#pragma once
// The web checkout's countries, the customer's partner account and the registration of a
// vehicle with a device, all against ServerUtil::serverURL():
//  - WlcCountriesDelegate (binary API): the countries the checkout sells in, in general, for a
//    device, or for given products on a device; a QList<WlcCountry>, or nothing (no error) when
//    the answer lists none.
//  - PartnerStatusDelegate (binary, POST "ShopService/GetCustomerPartnerStatus"): the status
//    text, or nothing when the answer has none.
//  - WlcOptOutOfPartnerAccountDelegate (binary, POST "ShopService/OptOutOfPartnerAccount"):
//    true; success is a request without error.
//  - WlcAssociateVehicleDelegate (JSON, POST "Lorvan/ProtobufApi/UnitService/AssociateVehicle"):
//    true; success is a request without error.
// A query missing a value it needs (customer GUID, VIN, the device's unit id) sends nothing and
// fails at once (kServerRequestNoRequestError) naming the value.

#include "core/Shared/Query/AbstractProtoDelegate.h"
#include "core/account/Account.h"
#include "core/device/ClientDevice.h"

#include <QStringList>
#include <optional>

class WlcCountriesDelegate : public TypedServerRequestDelegate<QList<WlcCountry>, AbstractProtoDelegate> {
 public:
  // GET "shop/countries?includeStoreInfo=false".
  WlcCountriesDelegate();
  // The same with "&unitId=<unit>", also for unit 0.
  explicit WlcCountriesDelegate(quint32 unitID);
  // With part numbers: POST "shop/countries/unit/<unit>/partNumbers" with a pretty-printed JSON
  // body; without: the GET form for the unit (none for unit 0).
  WlcCountriesDelegate(std::optional<QStringList> partNumbers, quint32 unitId);

  const std::optional<QStringList>& partNumbers() const { return mPartNumbers; }

  void prepareRequest(URLRequest& request) override;
  std::optional<QList<WlcCountry>> translateBody(const QByteArray& data, Error* error) override;

 private:
  std::optional<QStringList> mPartNumbers;
};

class PartnerStatusDelegate : public TypedServerRequestDelegate<QString, AbstractProtoDelegate> {
 public:
  explicit PartnerStatusDelegate(QString customerGuid);

  std::optional<URLRequest> createRequest(Error* error) override;
  std::unique_ptr<google::protobuf::MessageLite> buildMessage() override;
  std::optional<QString> translateBody(const QByteArray& data, Error* error) override;

 private:
  QString mCustomerGuid;
};

class WlcOptOutOfPartnerAccountDelegate : public TypedServerRequestDelegate<bool, AbstractProtoDelegate> {
 public:
  explicit WlcOptOutOfPartnerAccountDelegate(QString customerGuid);

  const QString& customerGuid() const { return mCustomerGuid; }

  std::optional<URLRequest> createRequest(Error* error) override;
  std::unique_ptr<google::protobuf::MessageLite> buildMessage() override;
  std::optional<bool> translateBody(const QByteArray& data, Error* error) override;

 private:
  QString mCustomerGuid;
};

class WlcAssociateVehicleDelegate : public TypedServerRequestDelegate<bool> {
 public:
  WlcAssociateVehicleDelegate(ClientDevice device, QString vin) : mDevice(std::move(device)), mVin(std::move(vin)) {}

  const ClientDevice& device() const { return mDevice; }
  const QString& vin() const { return mVin; }

  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<bool> translateBody(const QByteArray&, Error*) override { return true; }

 private:
  ClientDevice mDevice;
  QString mVin;
};
