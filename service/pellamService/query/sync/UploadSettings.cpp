#include "service/pellamService/query/sync/UploadSettings.h"

#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/SafeJSON.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/consent/ConsentUtil.h"
#include "core/util/NonVol.h"
#include "platform/PropertyList.h"
#include "service/pellamService/reporting/ClientUuid.h"

#include <QJsonArray>

namespace {

// A JSON text within the answer caps, or a null text for null, every other value and a text too
// long (answer::text).
QString textOrNull(const QJsonObject& json, const QString& key) {
  return SafeJSON::safeStringForKey(json, key).value_or(QString());
}

// The overrides property list's upload address, when it holds a text.
std::optional<QString> uploadUrlOverride() {
  const QVariant value =
      platform::PropertyList::readDictionaryOrEmpty(NonVol::overridesPath()).value(QStringLiteral("kinexa_upload_url"));
  if (value.typeId() != QMetaType::QString || value.toString().isEmpty()) return std::nullopt;
  return value.toString();
}

template <typename Record>
QList<Record> records(const QJsonValue& value) {
  QList<Record> out;
  for (const QJsonValue& element : value.toArray()) out.append(Record(element.toObject()));
  return out;
}

}  // namespace

UploadSettingsRequiredConsentType::UploadSettingsRequiredConsentType(const QJsonObject& json) {
  if (const auto name = SafeJSON::safeStringForKey(json, QStringLiteral("Name")))
    mConsentType = ConsentUtil::getConsentType(*name);
  mFlow = SafeJSON::safeIntegerForKey<quint64>(json, QStringLiteral("Flow")).value_or(0);
}

UploadSettingsUploadLocation::UploadSettingsUploadLocation(const QJsonObject& json)
    : mUrl(textOrNull(json, QStringLiteral("Url"))),
      mRequiresAuthentication(json.value(QStringLiteral("RequiresAuthentication")).toBool()),
      mRequiresUserConsent(json.value(QStringLiteral("RequiresUserConsent")).toBool()),
      mRequiredConsentTypes(
          records<UploadSettingsRequiredConsentType>(json.value(QStringLiteral("RequiredConsentTypes")))) {
  if (const auto url = uploadUrlOverride()) mUrl = *url;
}

UploadSettingsDataType::UploadSettingsDataType(const QJsonObject& json)
    : mDataTypeName(textOrNull(json, QStringLiteral("DataTypeName"))),
      mUploadLocations(records<UploadSettingsUploadLocation>(json.value(QStringLiteral("UploadLocations")))),
      mShouldDelete(json.value(QStringLiteral("ShouldDelete")).toBool()) {
  for (const QJsonValue& element : json.value(QStringLiteral("ExpectedSources")).toArray()) {
    const QJsonObject source = element.toObject();
    DeviceDataType type;
    type.setFileBase(textOrNull(source, QStringLiteral("BaseName")));
    type.setFileExtension(textOrNull(source, QStringLiteral("FileExtension")));
    QString path = textOrNull(source, QStringLiteral("Path"));
    if (!path.isNull()) path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    type.setFilePath(path);
    mExpectedSources.append(type);
  }
}

MutableUploadSettingsDataType UploadSettingsDataType::mutableCopy() const {
  return MutableUploadSettingsDataType(*this);
}

GetUnitUploadSettingsResponse::GetUnitUploadSettingsResponse(const QJsonObject& json)
    : mAuthenticationServiceUrl(textOrNull(json, QStringLiteral("AuthenticationServiceUrl"))),
      mDataTypes(records<UploadSettingsDataType>(json.value(QStringLiteral("DataTypes")))) {}

std::optional<URLRequest> GetUnitUploadSettingsDelegate::createRequest(Error*) {
  const QString path =
      QStringLiteral("UploadConfigurationService/UnitUploadSettings/%1?clientId=Ostrel-Mac&enforceConsent=false")
          .arg(mUnitID);
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(query::resolve(path, ServerUtil::serverURL()));
  request.setValue(ClientUuid::getClientUuid(), QStringLiteral("Dodoze-Client-Guid"));
  return request;
}

std::optional<GetUnitUploadSettingsResponse> GetUnitUploadSettingsDelegate::answer(const HTTPURLResponse&,
                                                                                   const QByteArray& data,
                                                                                   Error* error) {
  const auto object = query::parseJsonObject(data, error);
  if (!object) return std::nullopt;
  return GetUnitUploadSettingsResponse(*object);
}
