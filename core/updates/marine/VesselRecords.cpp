#include "core/updates/marine/VesselRecords.h"

#include "core/updates/marine/MarineJson.h"
#include "core/util/DodozeBundles.h"

#include <QLocale>

using marine_json::stringForKey;

QmvProduct QmvProduct::fromJson(const std::optional<QJsonObject>& product, const QString& qmvEncodedString) {
  QmvProduct out;
  out.mQmvEncodedString = qmvEncodedString;
  if (!product) return out;
  const QString identifier = stringForKey(*product, QStringLiteral("Identifier"));
  bool ok = false;
  qlonglong number = QLocale::system().toLongLong(identifier, &ok);
  if (!ok) number = QLocale::c().toLongLong(identifier, &ok);
  out.mUnitID = ok ? quint32(quint64(number)) : 0;
  out.mName = stringForKey(*product, QStringLiteral("Name"));
  out.mGraphicUrl = stringForKey(*product, QStringLiteral("GraphicUrl"));
  out.mSegment = stringForKey(*product, QStringLiteral("Segment"));
  return out;
}

quint64 CardRegistration::parseStatus(const QString& text) {
  if (text == QLatin1String("FAILED_ALREADY_REGISTERED")) return CardRegistrationStatusAlreadyRegistered;
  if (text == QLatin1String("REGISTRATION_FAILED") || text == QLatin1String("RMU_NO_PREDECESSOR"))
    return CardRegistrationStatusFailed;
  if (text == QLatin1String("SUCCESS")) return CardRegistrationStatusSuccess;
  if (text == QLatin1String("SUCCESS_NO_CONTENT_ADDED")) return CardRegistrationStatusSuccessNoContentAdded;
  return CardRegistrationStatusUnknown;
}

CardRegistration CardRegistration::fromJson(const QJsonObject& json) {
  return CardRegistration(parseStatus(stringForKey(json, QStringLiteral("StatusCode"))),
                          quint32(marine_json::unsignedForKey(json, QStringLiteral("CardId"))),
                          stringForKey(json, QStringLiteral("Qmv")));
}

quint64 MarineDevice::parseDeviceRegistrationStatus(const std::optional<QString>& text) {
  if (!text) return DeviceRegistrationStatusUnknown;
  if (*text == QLatin1String("SUCCESS")) return DeviceRegistrationStatusSuccess;
  if (*text == QLatin1String("SUCCESS_NO_CONTENT_ADDED")) return DeviceRegistrationStatusSuccessNoContentAdded;
  if (*text == QLatin1String("FAILED_ALREADY_REGISTERED")) return DeviceRegistrationStatusAlreadyRegistered;
  return DeviceRegistrationStatusUnknown;
}

std::optional<MarineDevice> MarineDevice::fromJson(const std::optional<QJsonObject>& json) {
  if (!json) return std::nullopt;
  const QJsonValue status = json->value(QStringLiteral("StatusCode"));
  return MarineDevice(status.isString() ? std::optional<QString>(status.toString()) : std::nullopt,
                      quint32(marine_json::unsignedForKey(*json, QStringLiteral("UnitId"))));
}

MarineDeviceAccessoryItem::MarineDeviceAccessoryItem(const QString& deviceModel, quint32 unitId, QImage image)
    : mImage(std::move(image)) {
  setupItem(deviceModel, unitId);
}

MarineDeviceAccessoryItem::MarineDeviceAccessoryItem(const QString& deviceModel, quint32 unitId,
                                                     const QString& imagePath) {
  setupItem(deviceModel, unitId);
  if (!imagePath.isEmpty()) mImage.load(imagePath);
}

void MarineDeviceAccessoryItem::setupItem(const QString& deviceModel, quint32 unitId) {
  mDeviceModel = deviceModel;
  mUnitId = unitId;
  mUnitIdFormat = DodozeBundles::getClientLocalizedString(QStringLiteral("UnitIDFormat"))
                      .replace(QLatin1String("%@"), QString::number(unitId));
}
