#include "core/updates/InstallRecords.h"

#include "UtilLib/URLAdditions.h"
#include "core/Shared/Query/SafeJSON.h"

#include <QJsonValue>

ImmutableInstallOption ImmutableInstallOption::withTotalInternalSpace(qint32 type, quint64 totalInternalSpace) {
  ImmutableInstallOption option;
  option.mInstallType = type;
  option.mTotalInternalSpace = totalInternalSpace;
  return option;
}

ImmutableInstallOption ImmutableInstallOption::withLanguagePackUpdates(qint32 type,
                                                                       const QList<LanguagePackUpdate>& packs) {
  ImmutableInstallOption option;
  option.mInstallType = type;
  option.mLanguagePackUpdates = packs;
  return option;
}

ImmutableInstallOption ImmutableInstallOption::withAvailableRegions(const QStringList& regions) {
  ImmutableInstallOption option;
  option.mInstallType = kInstallTypeChooseSmallerRegion;
  option.mAvailableRegions = regions;
  return option;
}

ImmutableTransferObject ImmutableTransferObject::withSourcePath(const QString& sourcePath,
                                                                const QString& destinationPath) {
  ImmutableTransferObject object;
  object.mSourcePath = sourcePath;
  object.mDestinationPath = destinationPath;
  return object;
}

ImmutableTransferObject ImmutableTransferObject::withData(const QByteArray& data, const QString& destinationPath) {
  ImmutableTransferObject object;
  object.mSourceData = data;
  object.mDestinationPath = destinationPath;
  return object;
}

SyncUpdate::SyncUpdate(GenericUpdateKey key, QString displayName, QStringList displayDescription,
                       std::optional<QUrl> eulaUrl, QString deviceXmlDataType, quint64 messageID)
    : mUpdateKey(std::move(key)),
      mDisplayName(std::move(displayName)),
      mDisplayDescription(std::move(displayDescription)),
      mEulaUrl(std::move(eulaUrl)),
      mDeviceXmlDataType(std::move(deviceXmlDataType)),
      mMessageID(messageID) {}

SyncUpdate SyncUpdate::copy() const {
  SyncUpdate out = *this;
  out.mType.clear();
  return out;
}

namespace {

std::optional<QUrl> urlForKey(const QJsonObject& json, const char* key) {
  const auto text = SafeJSON::safeStringForKey(json, QLatin1String(key));
  return text ? safeURLWithString(*text) : std::nullopt;
}

QString stringForKey(const QJsonObject& json, const char* key) {
  return SafeJSON::safeStringForKey(json, QLatin1String(key)).value_or(QString());
}

}  // namespace

WebInstallManifestDetails::WebInstallManifestDetails(const QJsonObject& json)
    : mMapUpdateEndpoint(urlForKey(json, "mapUpdateEndpoint")),
      mDlcEndpoint(urlForKey(json, "dlcEndpoint")),
      mIconSourceURL(urlForKey(json, "iconSourceUrl")),
      mSourceURL(urlForKey(json, "sourceUrl")),
      mSourceName(stringForKey(json, "sourceName")),
      mSupportURL(urlForKey(json, "supportUrl")),
      mContentSource(contentSourceFromObject(json.value(QLatin1String("contentSource")))),
      mUpdateName(stringForKey(json, "updateName")) {}

quint64 WebInstallManifestDetails::contentSourceFromObject(const QJsonValue& value) {
  qint64 number = -1;
  if (value.isDouble() || value.isBool()) {
    number = SafeJSON::integerFromValue<qint64>(value).value_or(-1);
  } else if (value.isString()) {
    // Text answers with the integer its leading digits make, 0 when there are none.
    const QString text = value.toString().trimmed();
    qsizetype end = 0;
    if (end < text.size() && (text[end] == QLatin1Char('-') || text[end] == QLatin1Char('+'))) ++end;
    while (end < text.size() && text[end].isDigit()) ++end;
    bool ok = false;
    number = text.left(end).toLongLong(&ok);
    if (!ok) number = 0;
  }
  return (number == 0 || number == 1) ? quint64(number) : 0;
}
