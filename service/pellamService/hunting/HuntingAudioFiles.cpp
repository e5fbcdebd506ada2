#include "service/pellamService/hunting/HuntingAudioFiles.h"

#include "core/util/DodozeBundles.h"
#include "platform/Bundle.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/devices/XMLDevice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

HuntingAudioEntry HuntingAudioEntry::fromJson(const QJsonObject& object) {
  HuntingAudioEntry entry;
  const QJsonValue identifier = object.value(QLatin1String("Identifier"));
  const QJsonValue name = object.value(QLatin1String("FriendlyName"));
  if (identifier.isString()) entry.identifier = identifier.toString();
  if (name.isString()) entry.friendlyName = name.toString();
  entry.slotNumber = object.value(QLatin1String("SlotNumber")).toInt(0);
  return entry;
}

QJsonObject HuntingAudioEntry::dictionaryWithProperties() const {
  const auto objectOrNull = [](const QString& text) { return text.isNull() ? QJsonValue() : QJsonValue(text); };
  return QJsonObject{{QStringLiteral("Identifier"), objectOrNull(identifier)},
                     {QStringLiteral("FriendlyName"), objectOrNull(friendlyName)},
                     {QStringLiteral("SlotNumber"), slotNumber}};
}

namespace hunting_audio {

std::optional<DeviceDataType> audioDataType(const XMLDevice& device) {
  const DataTypesByName types = device.nameToDataTypes();
  const auto it = types.constFind(kHuntingAudioType);
  if (it == types.constEnd()) return std::nullopt;
  return it->firstInput();
}

QString audioDirectory(const DeviceDataType& type) { return type.filePath(); }

namespace {
QString inFolder(const QString& folder, const QString& name) {
  if (folder.isEmpty()) return name;
  return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}
}  // namespace

QString slotFilePath(const DeviceDataType& type, qint32 slot) {
  QString name = QString::number(slot);
  if (!type.fileExtension().isEmpty()) name += QLatin1Char('.') + type.fileExtension();
  return inFolder(audioDirectory(type), name);
}

QString configPath(const DeviceDataType& type) { return inFolder(audioDirectory(type), kHuntingAudioConfigFile); }

qint64 maxFileSize(const XMLDevice& device) {
  const DataTypesByName types = device.nameToDataTypes();
  const auto it = types.constFind(kHuntingAudioType);
  if (it == types.constEnd() || it->maxFileCount() == 0) return 0;
  return it->allottedSpace() / qint64(it->maxFileCount());
}

QString absolutePath(const XMLDevice& device, const QString& devicePath) {
  const MountPointPtr mountPoint = device.mountPoint();
  if (!mountPoint || mountPoint->mountType() != kMountTypeMassStorage) return {};
  const QString volume = mountPoint->volumePath();
  return volume.isEmpty() ? QString() : volume + QLatin1Char('/') + devicePath;
}

std::optional<QList<HuntingAudioEntry>> parseConfig(const QByteArray& json, Error* error) {
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
    vastelError(kVastelProvisioningFileError,
                QStringLiteral("The sound configuration is not a JSON array: %1").arg(parseError.errorString()))
        .assignTo(error);
    return std::nullopt;
  }
  QList<HuntingAudioEntry> entries;
  for (const QJsonValue& value : document.array()) {
    if (value.isObject()) entries.append(HuntingAudioEntry::fromJson(value.toObject()));
  }
  return entries;
}

QByteArray serializeConfig(const QList<HuntingAudioEntry>& entries) {
  QJsonArray array;
  for (const HuntingAudioEntry& entry : entries) array.append(entry.dictionaryWithProperties());
  return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QString defaultTonePath() {
  return platform::Bundle::main().resourcePath() + QStringLiteral("/HuntingAudio/default_hunting_audio.wav");
}

QString toneFriendlyName() {
  return DodozeBundles::getClientLocalizedString(QStringLiteral("HuntingAudioToneFriendlyName"));
}

}  // namespace hunting_audio
