#pragma once
// Chart cards, marine devices and vessels: the products found for chart-card codes, the results
// of registering cards and devices to a customer, and the requests and replies of those
// registrations. Records that cross the IPC connection do so by copy, fields written in the
// order declared; requests are filled by the user-interface program.

#include "core/updates/marine/MarineCoding.h"
#include "ipc-coder/IPCCoder.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <optional>

// One product found for a chart-card code.
class QmvProduct {
 public:
  static constexpr char kClassName[] = "QmvProduct";

  QmvProduct() = default;
  QmvProduct(quint32 unitID, QString name, QString graphicUrl, QString segment, QString qmvEncodedString)
      : mUnitID(unitID),
        mName(std::move(name)),
        mGraphicUrl(std::move(graphicUrl)),
        mSegment(std::move(segment)),
        mQmvEncodedString(std::move(qmvEncodedString)) {}
  // The reply's "Product" object (absent: a product holding only the code). "Identifier" is a
  // decimal number written as a string, read in the user's locale; 0 when it does not parse.
  static QmvProduct fromJson(const std::optional<QJsonObject>& product, const QString& qmvEncodedString);

  quint32 unitID() const { return mUnitID; }
  const QString& name() const { return mName; }
  const QString& graphicUrl() const { return mGraphicUrl; }
  const QString& segment() const { return mSegment; }
  const QString& qmvEncodedString() const { return mQmvEncodedString; }
  bool operator==(const QmvProduct&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.mUnitID);
    c.codeString(s.mName);
    c.codeString(s.mGraphicUrl);
    c.codeString(s.mSegment);
    c.codeString(s.mQmvEncodedString);
  }
  CODED_RECORD_FROM_FIELDS(QmvProduct)

 private:
  quint32 mUnitID = 0;
  QString mName;
  QString mGraphicUrl;
  QString mSegment;
  QString mQmvEncodedString;
};

class QmvProductsRequest {
 public:
  static constexpr char kClassName[] = "QmvProductsRequest";

  QmvProductsRequest() = default;
  QmvProductsRequest(QStringList codes, QString requestIdentifier)
      : mQmvEncodedStrings(std::move(codes)), mRequestIdentifier(std::move(requestIdentifier)) {}

  const QStringList& qmvEncodedStrings() const { return mQmvEncodedStrings; }
  void setQmvEncodedStrings(const QStringList& v) { mQmvEncodedStrings = v; }
  const QString& requestIdentifier() const { return mRequestIdentifier; }
  void setRequestIdentifier(const QString& v) { mRequestIdentifier = v; }
  bool operator==(const QmvProductsRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeStringArray(s.mQmvEncodedStrings);
    c.codeString(s.mRequestIdentifier);
  }
  CODED_RECORD_FROM_FIELDS(QmvProductsRequest)

 private:
  QStringList mQmvEncodedStrings;
  QString mRequestIdentifier;
};

class QmvProductsResponse {
 public:
  static constexpr char kClassName[] = "QmvProductsResponse";

  QmvProductsResponse() = default;
  explicit QmvProductsResponse(QList<QmvProduct> products) : mQmvProducts(std::move(products)) {}

  const QList<QmvProduct>& qmvProducts() const { return mQmvProducts; }
  bool operator==(const QmvProductsResponse&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecordArray(s.mQmvProducts);
  }
  CODED_RECORD_FROM_FIELDS(QmvProductsResponse)

 private:
  QList<QmvProduct> mQmvProducts;
};

// Registration results of a chart card.
enum CardRegistrationStatus : quint64 {
  CardRegistrationStatusUnknown = 0,
  CardRegistrationStatusAlreadyRegistered = 1,
  CardRegistrationStatusFailed = 2,
  CardRegistrationStatusSuccess = 3,
  CardRegistrationStatusSuccessNoContentAdded = 4,
};

// The result of registering one chart card.
class CardRegistration {
 public:
  static constexpr char kClassName[] = "CardRegistration";

  CardRegistration() = default;
  CardRegistration(quint64 statusCode, quint32 cardId, QString qmvCode)
      : mStatusCode(statusCode), mCardId(cardId), mQmvCode(std::move(qmvCode)) {}
  static CardRegistration fromJson(const QJsonObject& json);
  // The exact status words: "FAILED_ALREADY_REGISTERED" 1, "REGISTRATION_FAILED" and
  // "RMU_NO_PREDECESSOR" 2, "SUCCESS" 3, "SUCCESS_NO_CONTENT_ADDED" 4, anything else 0.
  static quint64 parseStatus(const QString& text);

  quint64 statusCode() const { return mStatusCode; }
  quint32 cardId() const { return mCardId; }
  const QString& qmvCode() const { return mQmvCode; }
  bool operator==(const CardRegistration&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUint64(s.mStatusCode);
    c.codeUInt32(s.mCardId);
    c.codeString(s.mQmvCode);
  }
  CODED_RECORD_FROM_FIELDS(CardRegistration)

 private:
  quint64 mStatusCode = CardRegistrationStatusUnknown;
  quint32 mCardId = 0;
  QString mQmvCode;
};

// A chart card found on a mounted volume, as the add-device flow shows it (never sent).
struct CardInfo {
  QString volume;
  QVariant itemId;
  QString qmvEncodedString;
  quint32 unitID = 0;
  QString name;
  QString segment;
  QString graphicUrl;
};

// Registration results of a marine device (they differ from the chart-card codes).
enum DeviceRegistrationStatus : quint64 {
  DeviceRegistrationStatusUnknown = 0,
  DeviceRegistrationStatusAlreadyRegistered = 1,
  DeviceRegistrationStatusSuccess = 2,
  DeviceRegistrationStatusSuccessNoContentAdded = 3,
};

// The result of registering one device.
class MarineDevice {
 public:
  static constexpr char kClassName[] = "MarineDevice";

  MarineDevice() = default;
  // The status word through parseDeviceRegistrationStatus.
  MarineDevice(const std::optional<QString>& statusCode, quint32 unitId)
      : mRegistrationStatus(parseDeviceRegistrationStatus(statusCode)), mUnitId(unitId) {}
  static std::optional<MarineDevice> fromJson(const std::optional<QJsonObject>& json);
  // "SUCCESS" 2, "SUCCESS_NO_CONTENT_ADDED" 3, "FAILED_ALREADY_REGISTERED" 1, else 0 (exact).
  static quint64 parseDeviceRegistrationStatus(const std::optional<QString>& text);

  quint64 registrationStatus() const { return mRegistrationStatus; }
  quint32 unitId() const { return mUnitId; }
  bool operator==(const MarineDevice&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUint64(s.mRegistrationStatus);
    c.codeUInt32(s.mUnitId);
  }
  CODED_RECORD_FROM_FIELDS(MarineDevice)

 private:
  quint64 mRegistrationStatus = DeviceRegistrationStatusUnknown;
  quint32 mUnitId = 0;
};

class RegisterDeviceRequest {
 public:
  static constexpr char kClassName[] = "RegisterDeviceRequest";

  RegisterDeviceRequest() = default;
  RegisterDeviceRequest(QString customerGuid, QList<quint32> unitIds)
      : mCustomerGuid(std::move(customerGuid)), mUnitIds(std::move(unitIds)) {}

  const QString& customerGuid() const { return mCustomerGuid; }
  void setCustomerGuid(const QString& v) { mCustomerGuid = v; }
  const QList<quint32>& unitIds() const { return mUnitIds; }
  void setUnitIds(const QList<quint32>& v) { mUnitIds = v; }
  bool operator==(const RegisterDeviceRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mCustomerGuid);
    marine_coding::codeUnitIds(c, s.mUnitIds);
  }
  CODED_RECORD_FROM_FIELDS(RegisterDeviceRequest)

 private:
  QString mCustomerGuid;
  QList<quint32> mUnitIds;
};

class RegisterDeviceResponse {
 public:
  static constexpr char kClassName[] = "RegisterDeviceResponse";

  RegisterDeviceResponse() = default;
  RegisterDeviceResponse(QList<MarineDevice> registrations, QString customerGuid, QList<quint32> unitIds)
      : mDeviceRegistrations(std::move(registrations)),
        mCustomerGuid(std::move(customerGuid)),
        mUnitIds(std::move(unitIds)) {}

  const QList<MarineDevice>& deviceRegistrations() const { return mDeviceRegistrations; }
  const QString& customerGuid() const { return mCustomerGuid; }
  const QList<quint32>& unitIds() const { return mUnitIds; }
  bool operator==(const RegisterDeviceResponse&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecordArray(s.mDeviceRegistrations);
    c.codeString(s.mCustomerGuid);
    marine_coding::codeUnitIds(c, s.mUnitIds);
  }
  CODED_RECORD_FROM_FIELDS(RegisterDeviceResponse)

 private:
  QList<MarineDevice> mDeviceRegistrations;
  QString mCustomerGuid;
  QList<quint32> mUnitIds;
};

class RegisterVesselRequest {
 public:
  static constexpr char kClassName[] = "RegisterVesselRequest";

  RegisterVesselRequest() = default;
  RegisterVesselRequest(QStringList qmvEncodedStrings, QList<quint32> unitIds, QString customerGuid)
      : mQmvEncodedStrings(std::move(qmvEncodedStrings)),
        mUnitIds(std::move(unitIds)),
        mCustomerGuid(std::move(customerGuid)) {}

  const QStringList& qmvEncodedStrings() const { return mQmvEncodedStrings; }
  void setQmvEncodedStrings(const QStringList& v) { mQmvEncodedStrings = v; }
  const QList<quint32>& unitIds() const { return mUnitIds; }
  void setUnitIds(const QList<quint32>& v) { mUnitIds = v; }
  const QString& customerGuid() const { return mCustomerGuid; }
  void setCustomerGuid(const QString& v) { mCustomerGuid = v; }
  bool operator==(const RegisterVesselRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeStringArray(s.mQmvEncodedStrings);
    marine_coding::codeUnitIds(c, s.mUnitIds);
    c.codeString(s.mCustomerGuid);
  }
  CODED_RECORD_FROM_FIELDS(RegisterVesselRequest)

 private:
  QStringList mQmvEncodedStrings;
  QList<quint32> mUnitIds;
  QString mCustomerGuid;
};

class RegisterVesselResponse {
 public:
  static constexpr char kClassName[] = "RegisterVesselResponse";

  RegisterVesselResponse() = default;
  RegisterVesselResponse(QList<MarineDevice> deviceRegistrations, QString customerGuid,
                         QList<CardRegistration> cardRegistrations)
      : mDeviceRegistrations(std::move(deviceRegistrations)),
        mCustomerGuid(std::move(customerGuid)),
        mCardRegistrations(std::move(cardRegistrations)) {}

  const QList<MarineDevice>& deviceRegistrations() const { return mDeviceRegistrations; }
  const QString& customerGuid() const { return mCustomerGuid; }
  const QList<CardRegistration>& cardRegistrations() const { return mCardRegistrations; }
  bool operator==(const RegisterVesselResponse&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecordArray(s.mDeviceRegistrations);
    c.codeString(s.mCustomerGuid);
    c.codeRecordArray(s.mCardRegistrations);
  }
  CODED_RECORD_FROM_FIELDS(RegisterVesselResponse)

 private:
  QList<MarineDevice> mDeviceRegistrations;
  QString mCustomerGuid;
  QList<CardRegistration> mCardRegistrations;
};

// One registered device as the marine devices tab lists it (never sent).
class MarineDeviceAccessoryItem {
 public:
  MarineDeviceAccessoryItem() = default;
  MarineDeviceAccessoryItem(const QString& deviceModel, quint32 unitId, QImage image);
  // The picture read from a file; none when the file cannot be read.
  MarineDeviceAccessoryItem(const QString& deviceModel, quint32 unitId, const QString& imagePath);

  const QString& deviceModel() const { return mDeviceModel; }
  // The unit identifier through the user interface's "UnitIDFormat".
  const QString& unitIdFormat() const { return mUnitIdFormat; }
  quint32 unitId() const { return mUnitId; }
  const QImage& image() const { return mImage; }
  void setImage(const QImage& image) { mImage = image; }
  // Where the picture is loaded from, when the reply named one.
  const std::optional<QUrl>& graphicUrl() const { return mGraphicUrl; }
  void setGraphicUrl(const std::optional<QUrl>& url) { mGraphicUrl = url; }

 private:
  void setupItem(const QString& deviceModel, quint32 unitId);

  QString mDeviceModel;
  QString mUnitIdFormat;
  quint32 mUnitId = 0;
  QImage mImage;
  std::optional<QUrl> mGraphicUrl;
};
