#pragma once
// The marine web queries on the request layer. All but the software query are POSTs of a
// compact JSON body to "MapUpdateService/Marine/<name>" on the map-update service, with the
// common client headers and "Accept" and "Content-Type" "application/json":
//
//   QmvProductsDelegate                  "QmvProducts"                 qmv, locale
//   RegisterCardToCustomerDelegate       "RegisterCardToCustomer"      CustomerGuid, Qmvs
//   RegisterDevicesToCustomerDelegate    "RegisterDevicesToCustomer"   CustomerGuid, UnitIds
//   RegisteredDevicesForCustomerDelegate "RegisteredDevicesForCustomer" CustomerGuid, Locale
//   ChartsForCustomerDelegate            "ChartsForCustomer"           CustomerGuid, Locale
//   DownloadManifestDelegate             "DownloadManifest"            CustomerGuid, SellableChartRegionId, Locale
//   RedeemFreeChartUpdateDelegate        "RedeemFreeChartUpdate"       CustomerGuid, DownloadPartNumber
//   SellableChartRegionForOrderDelegate  "SellableChartRegionForOrder" orderId
//
// MarineSoftwareUpdateDelegate GETs "/api/device-software/v1/products/marine/updates".
// "Locale" values have every "-" replaced by "_" (empty when there is none). An empty reply
// gives no result and no error; a body that is not JSON fails with the parser's error (the
// manifest query with VastelErrorDomain 217 instead). Bodies carry customer GUIDs and card
// codes and are never logged.

#include "core/Shared/Query/ServerRequest.h"
#include "core/services/marine/MarineMessages.h"
#include "core/updates/marine/MarineSoftwareRecords.h"
#include "core/updates/marine/VesselRecords.h"

#include <QMap>
#include <functional>

// A JSON POST on the marine service's path.
class MarineJsonDelegate : public ServerRequestDelegate {
 public:
  std::optional<URLRequest> createRequest(Error* error) override;

 protected:
  // The last part of the path, and the body.
  virtual QString endpoint() const = 0;
  virtual QJsonObject body() const = 0;
};

// The product of one chart-card code (a QmvProduct).
class QmvProductsDelegate : public TypedServerRequestDelegate<QmvProduct, MarineJsonDelegate> {
 public:
  // The locale is the server locale at creation.
  explicit QmvProductsDelegate(QString qmvEncodedString);
  QmvProductsDelegate(QString qmvEncodedString, QString locale)
      : mQmvEncodedString(std::move(qmvEncodedString)), mLocale(std::move(locale)) {}
  std::optional<QmvProduct> translateTypedResponse(const HTTPURLResponse& response, const QByteArray& data,
                                                   Error* error) override;

 protected:
  QString endpoint() const override { return QStringLiteral("QmvProducts"); }
  QJsonObject body() const override;

 private:
  QString mQmvEncodedString;
  QString mLocale;
};

// The registrations of chart cards (a QList<CardRegistration>; nothing for none).
class RegisterCardToCustomerDelegate : public TypedServerRequestDelegate<QList<CardRegistration>, MarineJsonDelegate> {
 public:
  RegisterCardToCustomerDelegate(QString customerGuid, QStringList qmvCodes)
      : mCustomerGuid(std::move(customerGuid)), mQmvCodes(std::move(qmvCodes)) {}
  std::optional<QList<CardRegistration>> translateTypedResponse(const HTTPURLResponse& response, const QByteArray& data,
                                                                Error* error) override;

 protected:
  QString endpoint() const override { return QStringLiteral("RegisterCardToCustomer"); }
  QJsonObject body() const override;

 private:
  QString mCustomerGuid;
  QStringList mQmvCodes;
};

// The registrations of devices (a RegisterDeviceResponse with the delegate's GUID and ids).
class RegisterDevicesToCustomerDelegate
    : public TypedServerRequestDelegate<RegisterDeviceResponse, MarineJsonDelegate> {
 public:
  RegisterDevicesToCustomerDelegate(QString customerGuid, QList<quint32> unitIds)
      : mCustomerGuid(std::move(customerGuid)), mUnitIds(std::move(unitIds)) {}
  std::optional<RegisterDeviceResponse> translateTypedResponse(const HTTPURLResponse& response, const QByteArray& data,
                                                               Error* error) override;

 protected:
  QString endpoint() const override { return QStringLiteral("RegisterDevicesToCustomer"); }
  QJsonObject body() const override;

 private:
  QString mCustomerGuid;
  QList<quint32> mUnitIds;
};

// Category name -> model name -> the registered devices of that model.
using RegisteredMarineDevices = QMap<QString, QMap<QString, QList<MarineDeviceAccessoryItem>>>;

// The devices registered to a customer (a RegisteredMarineDevices). The items carry the
// address of their pictures; loadPictures() fetches them afterwards, off the translation.
class RegisteredDevicesForCustomerDelegate
    : public TypedServerRequestDelegate<RegisteredMarineDevices, MarineJsonDelegate> {
 public:
  RegisteredDevicesForCustomerDelegate(QString customerGuid, std::optional<QString> locale)
      : mCustomerGuid(std::move(customerGuid)), mLocale(std::move(locale)) {}
  std::optional<RegisteredMarineDevices> translateBody(const QByteArray& data, Error* error) override;

  // Loads each item's picture on a worker thread through DeviceImageDownload (https, or http to
  // loopback; PNG or JPEG; 4 MiB; 60 s) and calls `done` on `queue` with the filled devices. An
  // item whose picture fails stays without one.
  static void loadPictures(RegisteredMarineDevices devices, DelegateQueue queue,
                           std::function<void(RegisteredMarineDevices)> done);

 protected:
  QString endpoint() const override { return QStringLiteral("RegisteredDevicesForCustomer"); }
  QJsonObject body() const override;

 private:
  QString mCustomerGuid;
  std::optional<QString> mLocale;
};

// The marine products' current software (a DeviceSoftwareUpdateResponse).
class MarineSoftwareUpdateDelegate : public TypedServerRequestDelegate<DeviceSoftwareUpdateResponse> {
 public:
  static constexpr const char kPath[] = "/api/device-software/v1/products/marine/updates";
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<DeviceSoftwareUpdateResponse> translateBody(const QByteArray& data, Error* error) override;
};

// The charts a customer owns (a ChartsForCustomerResponse); nothing without an account status.
class ChartsForCustomerDelegate : public TypedServerRequestDelegate<ChartsForCustomerResponse, MarineJsonDelegate> {
 public:
  ChartsForCustomerDelegate(QString customerGuid, std::optional<QString> locale)
      : mCustomerGuid(std::move(customerGuid)), mLocale(std::move(locale)) {}
  std::optional<ChartsForCustomerResponse> translateTypedResponse(const HTTPURLResponse& response,
                                                                  const QByteArray& data, Error* error) override;

 protected:
  QString endpoint() const override { return QStringLiteral("ChartsForCustomer"); }
  QJsonObject body() const override;

 private:
  QString mCustomerGuid;
  std::optional<QString> mLocale;
};

// The chart images of a region (a QList<ChartImage>); nothing without download hosts.
class DownloadManifestDelegate : public TypedServerRequestDelegate<QList<ChartImage>, MarineJsonDelegate> {
 public:
  DownloadManifestDelegate(QString customerGuid, QString regionId, std::optional<QString> locale)
      : mCustomerGuid(std::move(customerGuid)), mRegionId(std::move(regionId)), mLocale(std::move(locale)) {}
  std::optional<QList<ChartImage>> translateTypedResponse(const HTTPURLResponse& response, const QByteArray& data,
                                                          Error* error) override;

 protected:
  QString endpoint() const override { return QStringLiteral("DownloadManifest"); }
  QJsonObject body() const override;

 private:
  QString mCustomerGuid;
  QString mRegionId;
  std::optional<QString> mLocale;
};

// The redeemed chart (a Chart).
class RedeemFreeChartUpdateDelegate : public TypedServerRequestDelegate<Chart, MarineJsonDelegate> {
 public:
  RedeemFreeChartUpdateDelegate(QString customerGuid, QString downloadPartNumber)
      : mCustomerGuid(std::move(customerGuid)), mDownloadPartNumber(std::move(downloadPartNumber)) {}
  std::optional<Chart> translateTypedResponse(const HTTPURLResponse& response, const QByteArray& data,
                                              Error* error) override;

 protected:
  QString endpoint() const override { return QStringLiteral("RedeemFreeChartUpdate"); }
  QJsonObject body() const override;

 private:
  QString mCustomerGuid;
  QString mDownloadPartNumber;
};

// The chart region an order bought (a SellableChartRegionForOrderResponse).
class SellableChartRegionForOrderDelegate
    : public TypedServerRequestDelegate<SellableChartRegionForOrderResponse, MarineJsonDelegate> {
 public:
  explicit SellableChartRegionForOrderDelegate(QString orderId) : mOrderId(std::move(orderId)) {}
  std::optional<SellableChartRegionForOrderResponse> translateTypedResponse(const HTTPURLResponse& response,
                                                                            const QByteArray& data,
                                                                            Error* error) override;

 protected:
  QString endpoint() const override { return QStringLiteral("SellableChartRegionForOrder"); }
  QJsonObject body() const override;

 private:
  QString mOrderId;
};
