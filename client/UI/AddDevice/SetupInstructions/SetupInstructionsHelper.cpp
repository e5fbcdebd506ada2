#include "client/UI/AddDevice/SetupInstructions/SetupInstructionsHelper.h"

#include "client/UI/AddDevice/SetupInstructions/SetupInstructionsWindowController.h"
#include "client/UI/Shared/InstallPageInputs.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

std::optional<QString> stringValue(const QJsonObject& object, const char* key) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (!value.isString()) return std::nullopt;
  return value.toString();
}

QList<int> parametersOf(const QJsonObject& object, const char* key) {
  QList<int> parameters;
  for (const QJsonValue& value : object.value(QLatin1String(key)).toArray()) parameters << value.toInt();
  return parameters;
}

}  // namespace

SetupInstructionsHelper::SetupInstructionsHelper(const QString& kinexaDeviceApplicationKey, QString deviceModel,
                                                 QString email)
    : mKinexaDeviceType(kinexaDeviceTypeFromString(kinexaDeviceApplicationKey)),
      mDeviceModel(std::move(deviceModel)),
      mEmail(std::move(email)) {}

SetupInstructionsHelper::KinexaDeviceType SetupInstructionsHelper::kinexaDeviceTypeFromString(
    const QString& applicationKey) {
  static const QHash<QString, KinexaDeviceType> kTypes{
      {QStringLiteral("trunnelfit"), kTrunnelfit},         {QStringLiteral("trunnelmove"), kTrunnelmove},
      {QStringLiteral("trunnelsmart3"), kTrunnelsmart3},   {QStringLiteral("trunnelsport"), kTrunnelsport},
      {QStringLiteral("trunnelactive3"), kTrunnelactive3}, {QStringLiteral("trunnelmoveHR"), kTrunnelmoveHR},
      {QStringLiteral("trunnelfit4"), kTrunnelfit4},
  };
  return kTypes.value(applicationKey, kUnknown);
}

QString SetupInstructionsHelper::resourceNameForType(KinexaDeviceType type) {
  switch (type) {
    case kTrunnelsmart3: return QStringLiteral("trunnelsmart3SetupInstructions");
    case kTrunnelsport: return QStringLiteral("trunnelsportSetupInstructions");
    case kTrunnelactive3: return QStringLiteral("trunnelactive3SetupInstructions");
    case kTrunnelmoveHR: return QStringLiteral("trunnelmoveHRSetupInstructions");
    case kTrunnelfit4: return QStringLiteral("trunnelfit4SetupInstructions");
    default: return {};
  }
}

std::unique_ptr<SetupInstructionsWindowController> SetupInstructionsHelper::getSetupInstructionsFromDeviceType() const {
  const QString resource = resourceNameForType(mKinexaDeviceType);
  if (resource.isEmpty()) return nullptr;
  return getSetupInstructions(resource);
}

std::unique_ptr<SetupInstructionsWindowController> SetupInstructionsHelper::getSetupInstructions(
    const QString& resourceName) const {
  QFile file(QStringLiteral(":/setup-instructions/%1.json").arg(resourceName));
  if (!file.open(QIODevice::ReadOnly)) {
    DLOG_ERROR("Error deserializing JSON object: {}", file.errorString());
    return nullptr;
  }
  const std::optional<QList<SetupTip>> tips = setupTipsFromJson(file.readAll());
  if (!tips) return nullptr;
  return std::make_unique<SetupInstructionsWindowController>(*tips);
}

std::optional<QList<SetupTip>> SetupInstructionsHelper::setupTipsFromJson(const QByteArray& json) const {
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
  if (!document.isObject()) {
    if (parseError.error != QJsonParseError::NoError)
      DLOG_ERROR("Error deserializing JSON object: {}", parseError.errorString());
    else DLOG_ERROR("Error deserializing jSON object");
    return std::nullopt;
  }
  const QJsonObject top = document.object();
  QList<SetupTip> tips;
  Error error;
  // Without its first screen the file shows nothing; a tip that does not parse is left out.
  auto title = parseSetupTipsFromJson(top.value(QStringLiteral("Title")).toObject(), &error);
  if (!title) {
    DLOG_ERROR("SetupInstructionsHelper - no first screen: {}", error.localizedDescription());
    return std::nullopt;
  }
  tips << *title;
  for (const QJsonValue& value : top.value(QStringLiteral("Tips")).toArray()) {
    if (auto tip = parseSetupTipsFromJson(value.toObject(), &error)) tips << *tip;
    else DLOG_WARN("SetupInstructionsHelper - a tip is left out: {}", error.localizedDescription());
  }
  return tips;
}

std::optional<SetupTip> SetupInstructionsHelper::parseSetupTipsFromJson(const QJsonObject& tip, Error* error) const {
  const std::optional<QString> header = stringValue(tip, "Header");
  if (!header) {
    if (error) *error = vastelError(kVastelInvalidJSONResponseError, QStringLiteral("Missing Header JSON"));
    return std::nullopt;
  }
  const std::optional<QString> body = stringValue(tip, "Body");
  if (!body) {
    if (error) *error = vastelError(kVastelInvalidJSONResponseError, QStringLiteral("Missing Body JSON"));
    return std::nullopt;
  }
  std::optional<QUrl> image;
  if (const auto url = stringValue(tip, "ImageUrl")) image = QUrl(*url);
  QList<SetupTip> sub;
  for (const QJsonValue& value : tip.value(QStringLiteral("Descriptions")).toArray()) {
    Error ignored;
    if (auto entry = parseSetupTipsFromJson(value.toObject(), &ignored)) sub << *entry;
  }
  return SetupTip(getStringWithParameters(*header, parametersOf(tip, "HeaderParameters")),
                  getStringWithParameters(*body, parametersOf(tip, "BodyParameters")), image, sub);
}

QString SetupInstructionsHelper::getStringWithParameters(const QString& key, const QList<int>& parameters) const {
  const QString format = localizedString(key);
  auto value = [this](int parameter) { return parameter == 1 ? mEmail : mDeviceModel; };
  switch (parameters.size()) {
    case 0: return format;
    case 1: return fillPlaceholders(format, {value(parameters.first())});
    case 2: return fillPlaceholders(format, {value(parameters.first()), value(parameters.last())});
    default: return {};
  }
}
