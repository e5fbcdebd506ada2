#pragma once
// The downloadable-content queries of the map-update and device web service, all JSON by GET
// (but for the address form of DLCUpdateDelegate) against ServerUtil::serverURL():
//  - DLCUpdateDelegate: "lorvan/protobufapi/units/<unit>/products/updates/<locale>[/<kind>]",
//    the content updates of a device; the result is a MutableUpdateGroup holding only
//    safety-camera and content updates. With an address (the content endpoint of another
//    provider's update manifest) it POSTs the device's description there instead.
//  - DlcDownloadDetailsDelegate: "lorvan/protobufApi/units/<unit>/products/<part numbers joined
//    by ','>/download/<locale>/<kind or empty>"; a DlcDownloadDetailsResponse.
//  - GetUnitCompatibleProductsDelegate: "lorvan/protobufapi/units/<unit>/products/compatible/
//    <locale>[/<kind>]"; a QList<DLCProduct> of the asked kind.
//  - GetUnitDLCProductsDelegate: "lorvan/protobufapi/units/<unit>/products/associated/<locale>/
//    <kind or empty>"; a DlcProductsResponse.
// Values placed in a path are percent-encoded as one segment each. Every request carries the
// client headers and "Accept" and "Content-Type" "application/json". HTTP failures reach the
// caller as the request layer's errors; a body that is not JSON gives no result and the
// parser's error.

#include "core/DLC/DLCInstallRequests.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/shopservice/StoreProduct.h"
#include "core/updates/UpdateGroup.h"

#include <QJsonObject>
#include <QStringList>
#include <QUrl>
#include <optional>

// Product kinds the purchase pages ask for.
inline constexpr char kDLCProductKindSafetyCamera[] = "safetycamera";
inline constexpr char kDLCProductKindTraffic[] = "traffic";
inline constexpr char kDLCProductKindDownloadableContent[] = "downloadablecontent";

// What the content query tells the content endpoint of another provider about a device.
struct DLCDeviceDescription {
  quint32 unitId = 0;
  QString model;
  QString serialNumber;
  QString softwarePartNumber;
  QString softwareVersion;
  // The part numbers of the device's updatable files and the names of its data types.
  QStringList currentPartNumbers;
  QStringList supportedContentTypes;

  // From a device record that answers unitID(), model(), serialNumber(), softwarePartNumber(),
  // softwareVersion(), partToUpdateFiles() and nameToDataTypes() (keyed by part number and by
  // data-type name): the service's device record and ClientDevice.
  template <typename Device>
  static DLCDeviceDescription fromDevice(const Device& device) {
    DLCDeviceDescription out;
    out.unitId = device.unitID();
    out.model = device.model();
    out.serialNumber = device.serialNumber();
    out.softwarePartNumber = device.softwarePartNumber();
    out.softwareVersion = device.softwareVersion();
    out.currentPartNumbers = device.partToUpdateFiles().keys();
    out.supportedContentTypes = device.nameToDataTypes().keys();
    return out;
  }
  QJsonObject toJson() const;
};

class DLCUpdateDelegate : public TypedServerRequestDelegate<MutableUpdateGroup> {
 public:
  // The service's own endpoint; `productKind` none asks for every kind.
  DLCUpdateDelegate(DLCDeviceDescription device, QString locale, std::optional<QString> productKind = std::nullopt);
  // Another provider's content endpoint. The device's serial number and model go only to an
  // https address (plain http only to this computer); any other address fails the query with
  // VastelErrorDomain 1 before anything is sent.
  DLCUpdateDelegate(QUrl url, DLCDeviceDescription device);

  const DLCDeviceDescription& device() const { return mDevice; }
  const QString& locale() const { return mLocale; }
  const std::optional<QString>& productKind() const { return mProductKind; }
  const std::optional<QUrl>& url() const { return mURL; }

  std::optional<URLRequest> createRequest(Error* error) override;
  // A MutableUpdateGroup whose safetyCameraUpdates and dlcUpdates hold SafetyCameraUpdate and
  // GeneralDLCUpdate values under their keys.
  std::optional<MutableUpdateGroup> translateBody(const QByteArray& data, Error* error) override;

  // The update group of an answer (each content update gets a new key).
  static MutableUpdateGroup updateGroupFromJson(const QJsonObject& json);

 private:
  DLCDeviceDescription mDevice;
  QString mLocale;
  std::optional<QString> mProductKind;
  std::optional<QUrl> mURL;
};

// The product queries of the purchase pages: a device, the server locale and a product kind
// (none: see each query). Each query names its result: DLCUnitProductQuery::Of<T>.
class DLCUnitProductQuery : public ServerRequestDelegate {
 public:
  DLCUnitProductQuery(quint32 unitID, QString locale, std::optional<QString> productKind)
      : mUnitID(unitID), mLocale(std::move(locale)), mProductKind(std::move(productKind)) {}

  quint32 unitID() const { return mUnitID; }
  const QString& locale() const { return mLocale; }
  const std::optional<QString>& productKind() const { return mProductKind; }

  template <typename T>
  using Of = TypedServerRequestDelegate<T, DLCUnitProductQuery>;

 protected:
  quint32 mUnitID = 0;
  QString mLocale;
  std::optional<QString> mProductKind;
};

class DlcDownloadDetailsDelegate : public DLCUnitProductQuery::Of<DlcDownloadDetailsResponse> {
 public:
  // `productKind` none sends an empty last segment.
  DlcDownloadDetailsDelegate(quint32 unitID, QString locale, QStringList partNumbers,
                             std::optional<QString> productKind = std::nullopt)
      : TypedServerRequestDelegate(unitID, std::move(locale), std::move(productKind)),
        mPartNumbers(std::move(partNumbers)) {}

  std::optional<URLRequest> createRequest(Error* error) override;
  // Nothing for an empty body or a malformed answer.
  std::optional<DlcDownloadDetailsResponse> translateBody(const QByteArray& data, Error* error) override;

 private:
  QStringList mPartNumbers;
};

class GetUnitCompatibleProductsDelegate : public DLCUnitProductQuery::Of<QList<DLCProduct>> {
 public:
  // `productKind` none leaves the kind out of the path.
  GetUnitCompatibleProductsDelegate(quint32 unitID, QString locale, std::optional<QString> productKind = std::nullopt)
      : TypedServerRequestDelegate(unitID, std::move(locale), std::move(productKind)) {}

  std::optional<URLRequest> createRequest(Error* error) override;
  // The products of kind 4 for "safetycamera", else of kind 11 (each with its index in the
  // answer's list as productID); nothing (and no error) without "Products".
  std::optional<QList<DLCProduct>> translateBody(const QByteArray& data, Error* error) override;
};

// The products bound to a device (read and used by the user-interface program only).
class DlcProductsResponse {
 public:
  DlcProductsResponse() = default;
  // "SafetyCamerasSubscriptions", "TrafficSubscriptions" and "DownloadableContents"; a missing
  // key gives an empty list, an element that is no object makes the whole response nothing.
  static std::optional<DlcProductsResponse> fromJson(const QJsonObject& json);

  const QList<SafetyCameraSubscriptionStatus>& safetyCameraSubscriptions() const { return mSafetyCameraSubscriptions; }
  const QList<StoreProduct>& trafficSubscriptions() const { return mTrafficSubscriptions; }
  const QList<StoreProduct>& downloadableContent() const { return mDownloadableContent; }

 private:
  QList<SafetyCameraSubscriptionStatus> mSafetyCameraSubscriptions;
  QList<StoreProduct> mTrafficSubscriptions;
  QList<StoreProduct> mDownloadableContent;
};

class GetUnitDLCProductsDelegate : public DLCUnitProductQuery::Of<DlcProductsResponse> {
 public:
  // `productKind` none sends an empty last segment.
  GetUnitDLCProductsDelegate(quint32 unitID, QString locale, std::optional<QString> productKind = std::nullopt)
      : TypedServerRequestDelegate(unitID, std::move(locale), std::move(productKind)) {}

  std::optional<URLRequest> createRequest(Error* error) override;
  // Nothing for an empty body or a malformed answer.
  std::optional<DlcProductsResponse> translateBody(const QByteArray& data, Error* error) override;
};
