#pragma once
// The web queries about one device: its display information from the device-registration
// service, its registration to a contact e-mail, the repair of a damaged description file and
// the confirmation that its consented fitness data is to be deleted.

#include "core/Shared/Query/ServerRequest.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/account/Account.h"

#include <QVariantMap>
#include <variant>

// Keys of the display-information dictionary.
inline const QString kDeviceInfoUnitID = QStringLiteral("DodozeDeviceInfoUnitID");
inline const QString kDeviceInfoSerialNumber = QStringLiteral("DodozeDeviceInfoSerialNumber");
inline const QString kDeviceInfoImageURL = QStringLiteral("DodozeDeviceInfoImageURL");
inline const QString kDeviceInfoExternalMediaType = QStringLiteral("DodozeDeviceInfoExternalMediaType");
inline const QString kDeviceInfoMarketSegment = QStringLiteral("DodozeDeviceInfoMarketSegment");
inline const QString kDeviceInfoMapStorageLocation = QStringLiteral("DodozeDeviceInfoMapStorageLocation");
inline const QString kDeviceInfoFaqUrl = QStringLiteral("DodozeDeviceInfoFaqUrl");
inline const QString kDeviceInfoModel = QStringLiteral("DodozeDeviceInfoModel");
inline const QString kDeviceInfoIsBrindle = QStringLiteral("DodozeDeviceInfoIsBrindle");
inline const QString kDeviceInfoNeedsUpdateTxt = QStringLiteral("DodozeDeviceInfoNeedsUpdateTxt");

// POST "Lorvan/ProtobufApi/UnitService/GetUnitDisplayInfo" (JSON): a QVariantMap under the keys above.
class GetDeviceInfoDelegate : public TypedServerRequestDelegate<QVariantMap> {
 public:
  explicit GetDeviceInfoDelegate(quint32 unitId) : mUnitId(unitId) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<QVariantMap> translateTypedResponse(const HTTPURLResponse& response, const QByteArray& data,
                                                    Error* error) override;

  // The market segment number of a segment text: 0 for an empty text, 1 for an unknown one.
  static int marketSegment(const QString& text);
  static QVariantMap deviceInfo(const QJsonObject& reply);

 private:
  quint32 mUnitId;
};

// POST "Lorvan/ProtobufApi/UnitService/RegisterContactForUnit" (JSON); success is the status, and
// there is no result (std::monostate).
class RegisterDeviceDelegate : public TypedServerRequestDelegate<std::monostate> {
 public:
  RegisterDeviceDelegate(UnitDescription device, QString email, bool optIn, ConsentType consentType = kConsentTypeNone,
                         std::optional<QString> consentVersion = std::nullopt)
      : mDevice(std::move(device)),
        mEmail(std::move(email)),
        mOptIn(optIn),
        mConsentType(consentType),
        mConsentVersion(std::move(consentVersion)) {}
  std::optional<URLRequest> createRequest(Error* error) override;

 private:
  UnitDescription mDevice;
  QString mEmail;
  bool mOptIn;
  ConsentType mConsentType;
  std::optional<QString> mConsentVersion;
};

// POST "Devices/Quellin/RepairDeviceXml": the repaired description text (QString).
class RepairDeviceXmlDelegate : public TypedServerRequestDelegate<QString> {
 public:
  explicit RepairDeviceXmlDelegate(QString deviceXml) : mDeviceXml(std::move(deviceXml)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<QString> translateTypedResponse(const HTTPURLResponse& response, const QByteArray& data,
                                                Error* error) override;

 private:
  QString mDeviceXml;
};

// POST "gdprconsent-service/consent/DI_KINEXA_UPLOAD/confirmDelete", signed: a ConfirmDeletionResponse.
class ConfirmDeletionForAccountDelegate : public TypedServerRequestDelegate<ConfirmDeletionResponse> {
 public:
  ConfirmDeletionForAccountDelegate(quint32 unitId, ConsentType consentType, QString userId)
      : mUnitId(unitId), mConsentType(consentType), mUserId(std::move(userId)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<ConfirmDeletionResponse> translateTypedResponse(const HTTPURLResponse& response, const QByteArray& data,
                                                                Error* error) override;

 private:
  quint32 mUnitId;
  ConsentType mConsentType;
  QString mUserId;
};
