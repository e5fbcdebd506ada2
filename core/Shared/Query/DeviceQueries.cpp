#include "core/Shared/Query/DeviceQueries.h"

#include "UtilLib/URLAdditions.h"
#include "core/Shared/Query/AnswerEntries.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/SafeJSON.h"
#include "core/oauth/OAuthInfo.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

#include <QHash>

using query::jsonPost;

// --- display information

int GetDeviceInfoDelegate::marketSegment(const QString& text) {
  static const QHash<QString, int> kSegments = {
      {QStringLiteral("unspecified"), 0},      {QStringLiteral("unknown"), 1},
      {QStringLiteral("automotive"), 2},       {QStringLiteral("golf"), 3},
      {QStringLiteral("smartwatch"), 4},       {QStringLiteral("fitness"), 4},
      {QStringLiteral("outdoor"), 5},          {QStringLiteral("aviationportable"), 6},
      {QStringLiteral("marine"), 7},           {QStringLiteral("wellness"), 8},
      {QStringLiteral("aoem-kenwood"), 9},     {QStringLiteral("outdoor w/kn optional"), 10},
      {QStringLiteral("smartband"), 12},       {QStringLiteral("actioncamera"), 13},
      {QStringLiteral("aoemhondaswonly"), 14}, {QStringLiteral("aoemacuraswonly"), 14},
      {QStringLiteral("golfaccessory"), 15},   {QStringLiteral("bikeaccessory"), 16},
      {QStringLiteral("wifiscale"), 17},       {QStringLiteral("aoem-toyota"), 18},
      {QStringLiteral("brisco"), 19},          {QStringLiteral("aviationfitness"), 20},
      {QStringLiteral("smartcollar"), 21},     {QStringLiteral("mirthelrv"), 22},
      {QStringLiteral("trunnelmove"), 23},     {QStringLiteral("automotiveworldwide"), 24},
      {QStringLiteral("aoem-carmax"), 25},     {QStringLiteral("aoemhondagmf"), 26},
      {QStringLiteral("aoem-ctp"), 27},        {QStringLiteral("aoem-rhb"), 28},
      {QStringLiteral("aoemsuzuki"), 29},      {QStringLiteral("baseballsensor"), 30},
      {QStringLiteral("webupdater"), 31},      {QStringLiteral("aoem-vito"), 32},
      {QStringLiteral("kidsmartwatch"), 33},
  };
  if (text.isEmpty()) return 0;
  return kSegments.value(text.toLower(), 1);
}

QVariantMap GetDeviceInfoDelegate::deviceInfo(const QJsonObject& reply) {
  QVariantMap info;
  auto number = [&](const char* key) { return SafeJSON::safeNumberForKey(reply, QLatin1String(key)); };
  auto integer = [&](const char* key) { return SafeJSON::safeIntegerForKey<qint64>(reply, QLatin1String(key)); };
  auto text = [&](const char* key) { return SafeJSON::safeStringForKey(reply, QLatin1String(key)); };
  if (const auto unit = SafeJSON::safeIntegerForKey<quint32>(reply, QStringLiteral("UnitId")))
    info.insert(kDeviceInfoUnitID, *unit);
  if (const auto serial = text("SerialNumber")) info.insert(kDeviceInfoSerialNumber, *serial);
  if (const auto graphic = text("GraphicUrl")) {
    if (const auto url = safeURLWithString(*graphic)) info.insert(kDeviceInfoImageURL, *url);
  }
  info.insert(kDeviceInfoExternalMediaType, integer("ExpansionType").value_or(0));
  if (const auto segment = text("SegmentType")) info.insert(kDeviceInfoMarketSegment, marketSegment(*segment));
  info.insert(kDeviceInfoMapStorageLocation, integer("MapStorageLocation").value_or(0));
  if (const auto faq = text("SupportPageUrl")) info.insert(kDeviceInfoFaqUrl, *faq);
  if (const auto model = text("DeviceModel")) info.insert(kDeviceInfoModel, *model);
  info.insert(kDeviceInfoIsBrindle, number("IsBrindle").value_or(0) != 0);
  info.insert(kDeviceInfoNeedsUpdateTxt, number("NeedsUpdateTxt").value_or(0) != 0);
  return info;
}

std::optional<URLRequest> GetDeviceInfoDelegate::createRequest(Error*) {
  const QJsonObject body{{QStringLiteral("ClientInfo"), ServerUtil::clientInfo()},
                         {QStringLiteral("BasicUnitInfo"), QJsonObject{{QStringLiteral("UnitId"), qint64(mUnitId)}}}};
  return jsonPost(QStringLiteral("Lorvan/ProtobufApi/UnitService/GetUnitDisplayInfo"), body, true);
}

std::optional<QVariantMap> GetDeviceInfoDelegate::translateTypedResponse(const HTTPURLResponse&, const QByteArray& data,
                                                                         Error* error) {
  if (data.isEmpty()) {
    DLOG_ERROR("GetDeviceInfoDelegate: There is nothing to deserialize");
    if (error)
      *error = Error::errorWithDomain(QString::fromLatin1(kVastelErrorDomain), kVastelNothingToDeserializeError,
                                      QStringLiteral("There is nothing to deserialize"));
    return {};
  }
  const QJsonDocument doc = answer::jsonDocument(data);
  if (!doc.isObject()) {
    if (error)
      *error = Error::errorWithDomain(QString::fromLatin1(kServerRequestErrorDomain), kServerRequestParseError,
                                      QStringLiteral("Failed to parse DeviceInfo from data"));
    return {};
  }
  return deviceInfo(doc.object());
}

// --- registration

std::optional<URLRequest> RegisterDeviceDelegate::createRequest(Error*) {
  QJsonObject body{{QStringLiteral("BasicUnitInfo"), ServerUtil::basicUnitInfo(mDevice)},
                   {QStringLiteral("ClientInfo"), ServerUtil::clientInfo()},
                   {QStringLiteral("EmailAddress"), mEmail},
                   {QStringLiteral("DidOptIn"), mOptIn}};
  if (mConsentVersion) {
    body.insert(QStringLiteral("ConsentTypeId"), ConsentUtil::getConsentTypeString(mConsentType).value_or(QString()));
    body.insert(QStringLiteral("ConsentTypeVersion"), *mConsentVersion);
  }
  return jsonPost(QStringLiteral("Lorvan/ProtobufApi/UnitService/RegisterContactForUnit"), body, true);
}

// --- description repair

std::optional<URLRequest> RepairDeviceXmlDelegate::createRequest(Error*) {
  URLRequest request = jsonPost(
      QStringLiteral("Devices/Quellin/RepairDeviceXml"),
      QJsonObject{{QStringLiteral("$id"), QStringLiteral("1")}, {QStringLiteral("Content"), mDeviceXml}}, false);
  request.setValue(QStringLiteral("UTF-8"), QStringLiteral("Accept-Charset"));
  return request;
}

std::optional<QString> RepairDeviceXmlDelegate::translateTypedResponse(const HTTPURLResponse&, const QByteArray& data,
                                                                       Error* error) {
  const auto doc = query::parseJson(data, error, "RepairDeviceXmlDelegate");
  if (!doc) return {};
  // The repaired description, read whole: a document, not a field.
  if (auto content =
          SafeJSON::safeStringForKey(doc->object(), QStringLiteral("Content"), answer::kMaximumDocumentLength))
    return *content;
  return {};
}

// --- deletion confirmation

std::optional<URLRequest> ConfirmDeletionForAccountDelegate::createRequest(Error* error) {
  const auto info = query::deviceSignIn(mUnitId, "ConfirmDeletionForAccountDelegate", error);
  if (!info) return std::nullopt;
  const QString upload = ConsentUtil::getConsentTypeString(kConsentTypeKinexaUpload).value_or(QString());
  auto request =
      query::signedRequest(query::resolve(QStringLiteral("gdprconsent-service/consent/%1/confirmDelete").arg(upload),
                                          ServerUtil::kinexaURL()),
                           info, mUnitId, "ConfirmDeletionForAccountDelegate", error);
  if (!request) return std::nullopt;
  request->setHttpMethod("POST");
  request->setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  const QJsonObject body{{QStringLiteral("user_Id"), mUserId}, {QStringLiteral("consentType"), upload}};
  request->setHttpBody(QJsonDocument(body).toJson(QJsonDocument::Compact));
  request->prepare();
  return request;
}

std::optional<ConfirmDeletionResponse> ConfirmDeletionForAccountDelegate::translateTypedResponse(
    const HTTPURLResponse& response, const QByteArray&, Error*) {
  return ConfirmDeletionResponse{response.statusCode == 204, mConsentType, mUnitId};
}
