#include "service/pellamService/query/sync/DeviceMessages.h"

#include "DeviceLib/DeviceDataTypes/BasicFitParser.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/SafeJSON.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/sync/UploadRecords.h"
#include "platform/Log.h"
#include "service/pellamService/devices/XMLDevice.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

namespace {

constexpr quint64 kSyncDownloadUpdateType = 1024;

const QHash<QString, qint32>& syncFileTypes() {
  static const QHash<QString, qint32> table{
      {QString(), 255},
      {QStringLiteral("activities"), 4},
      {QStringLiteral("courses"), 6},
      {QStringLiteral("workouts"), 5},
      {QStringLiteral("personal-records"), 29},
      {QStringLiteral("schedules"), 7},
      {QStringLiteral("settings"), 2},
      {QStringLiteral("goals"), 11},
      {QStringLiteral("device-settings"), 2},
      {QStringLiteral("language-settings"), 255},
      {QStringLiteral("user-profile"), 240},
      {QStringLiteral("sports"), 3},
      {QStringLiteral("segment-leaders"), 34},
      {QStringLiteral("install_app"), 241},
      {QStringLiteral("swing"), 36},
  };
  return table;
}

const QHash<QString, QString>& deviceContentTypes() {
  static const QHash<QString, QString> table{
      {QStringLiteral("courses"), QStringLiteral("FitnessCourses")},
      {QStringLiteral("workouts"), QStringLiteral("FitnessWorkouts")},
      {QStringLiteral("goals"), QStringLiteral("FitnessActivityGoals")},
      {QStringLiteral("user-profile"), QStringLiteral("FitnessUserProfile")},
      {QStringLiteral("profile"), QStringLiteral("FitnessUserProfile")},
  };
  return table;
}

QString stringOf(const QJsonObject& json, const char* key) {
  return SafeJSON::safeStringForKey(json, QString::fromLatin1(key)).value_or(QString());
}

template <typename T>
T integerOf(const QJsonObject& json, const char* key) {
  return SafeJSON::safeIntegerForKey<T>(json, QString::fromLatin1(key)).value_or(T(0));
}

bool boolOf(const QJsonObject& json, const char* key) {
  const auto value = SafeJSON::safeObjectForKey(json, QString::fromLatin1(key));
  return value && value->toBool();
}

// A data type name from an answer, or empty when it could not name a file safely.
QString dataTypeNameOf(const QString& name) {
  if (name.isEmpty() || upload_records::isDataTypeName(name)) return name;
  DLOG_WARN("DeviceFileMessage: the data type name {} is no data type name; left out", name);
  return QString();
}

QUrl resolved(const QString& text) { return query::resolve(text, ServerUtil::kinexaURL()); }

}  // namespace

// ---- ZantrioAppDetails

ZantrioAppDetails::ZantrioAppDetails(const QJsonObject& json)
    : mAppId(stringOf(json, "id").toUpper()),
      mType(stringOf(json, "type")),
      mDeveloperId(stringOf(json, "developerId")),
      mDeveloperName(stringOf(json, "developerName")),
      mAppSize(integerOf<quint64>(json, "appSize")),
      mVersion(integerOf<qint32>(json, "version")),
      mZantrioAppType(typeFromName(mType)),
      mMD5(stringOf(json, "md5").toLower()) {
  if (mVersion == 0) mVersion = 1;
  static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
  if (!hex.match(mMD5).hasMatch()) mMD5.clear();
}

qint32 ZantrioAppDetails::typeFromName(const QString& name) {
  if (name == QLatin1String("watchface")) return 4;
  if (name == QLatin1String("widget")) return 3;
  if (name == QLatin1String("application")) return 2;
  if (name == QLatin1String("datafield")) return 1;
  if (name == QLatin1String("audio-content-provider-app")) return 5;
  return 0;
}

// ---- DeviceFileMessage

qint32 DeviceFileMessage::fitTypeForMessageType(const std::optional<QString>& messageType) {
  // The empty type is a row of its own; a missing one is not.
  if (!messageType) return 0;
  return syncFileTypes().value(*messageType, 0);
}

QString DeviceFileMessage::contentTypeForMessageType(const QString& messageType) {
  return deviceContentTypes().value(messageType);
}

bool DeviceFileMessage::isSafeExtension(const QString& extension) {
  static const QRegularExpression rule(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
  return rule.match(extension).hasMatch();
}

void DeviceFileMessage::makeUnique(const char* keyFormat) {
  mUniqueID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  mUpdateKey = GenericUpdateKey(QString::fromLatin1(keyFormat).arg(mUniqueID), kSyncDownloadUpdateType);
}

DeviceFileMessage DeviceFileMessage::fromJSONObject(const QJsonObject& json) {
  DeviceFileMessage m;
  m.mMessageID = integerOf<quint64>(json, "messageId");
  const auto messageType = SafeJSON::safeStringForKey(json, QStringLiteral("messageType"));
  m.mMessageType = messageType.value_or(QString());
  m.mMessageStatus = stringOf(json, "messageStatus");
  m.mUnitID = integerOf<quint64>(json, "deviceId");
  m.mDeviceName = stringOf(json, "deviceName");
  m.mFirmwareVersion = stringOf(json, "firmwareVersion");
  m.mIsWifiSetUp = boolOf(json, "wifiSetup");
  m.mDeviceXmlDataType = dataTypeNameOf(stringOf(json, "deviceXmlDataType"));
  if (m.mDeviceXmlDataType == QLatin1String("ZantrioApps")) m.mDeviceXmlDataType = QStringLiteral("ZantrioWatchFaces");
  if ((m.mMessageType == kCheckBackMessageType || m.mMessageType == kTrueUpMessageType) &&
      m.mDeviceXmlDataType.isEmpty())
    m.mDeviceXmlDataType = kTrueUpFitType;
  m.mFileType = fitTypeForMessageType(messageType);

  const QJsonObject meta =
      SafeJSON::safeObjectForKey(json, QStringLiteral("metaData")).value_or(QJsonValue()).toObject();
  const QString extension = stringOf(meta, "fileType");
  if (isSafeExtension(extension)) {
    m.mFileExtension = extension;
  } else if (!extension.isEmpty()) {
    DLOG_WARN("DeviceFileMessage: the file type of message {} is no file extension; left out", m.mMessageID);
  }
  const QString url = stringOf(meta, "messageUrl");
  m.mMessageUrl = boolOf(meta, "absolute") ? QUrl(url) : resolved(url);
  m.mMessageName = stringOf(meta, "messageName");
  m.mGroupName = stringOf(meta, "groupName");
  m.mPriority = integerOf<qint32>(meta, "priority");
  m.mMetaDataID = integerOf<qint64>(meta, "metaDataId");
  const auto details = SafeJSON::safeObjectForKey(meta, QStringLiteral("appDetails"));
  if (details && details->isObject() && !details->toObject().isEmpty()) {
    m.mIsZantrioSync = true;
    m.mZantrioAppDetails = ZantrioAppDetails(details->toObject());
    m.mZantrioAppName = m.mMessageName;
  }
  m.makeUnique("SyncDownload_%1");
  m.mDisplayName = m.mMessageName;
  m.mNeedsAck = true;
  return m;
}

DeviceFileMessage DeviceFileMessage::withRelativeUrl(const QString& relativeUrl, const QString& type,
                                                     const QString& extension, bool needsAck, quint64 messageID) {
  DeviceFileMessage m;
  m.mMessageID = messageID;
  m.mMessageUrl = resolved(relativeUrl);
  m.mMessageType = type;
  m.mFileExtension = extension;
  m.mFileType = fitTypeForMessageType(type);
  m.mNeedsAck = needsAck;
  m.mDeviceXmlDataType = extension.compare(QLatin1String("fit"), Qt::CaseInsensitive) == 0
                             ? QStringLiteral("FIT_TYPE_%1").arg(m.mFileType)
                             : contentTypeForMessageType(type);
  m.makeUnique("SyncDownload_%1");
  return m;
}

std::optional<DeviceFileMessage> DeviceFileMessage::withTCXFile(const QString& path) {
  const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (parts.size() < 2) return std::nullopt;
  DeviceFileMessage m;
  m.mMessageUrl = QUrl::fromLocalFile(path);
  m.mMessageID = kLocalMessageID;
  m.mFileExtension = QStringLiteral("TCX");
  m.mMessageType = parts.at(parts.size() - 2);
  m.mDeviceXmlDataType = contentTypeForMessageType(m.mMessageType.toLower());
  m.makeUnique("LocalDownload_%1");
  return m;
}

DeviceFileMessage DeviceFileMessage::withFitFile(const QString& path) {
  DeviceFileMessage m;
  m.mMessageUrl = QUrl::fromLocalFile(path);
  m.mMessageID = kLocalMessageID;
  m.mFileExtension = QStringLiteral("FIT");
  m.mFileType = BasicFitParser::fitType(path, nullptr) & 0xFF;
  m.mDeviceXmlDataType = QStringLiteral("FIT_TYPE_%1").arg(m.mFileType);
  m.makeUnique("LocalDownload_%1");
  return m;
}

SyncUpdate DeviceFileMessage::syncUpdate() const {
  return SyncUpdate(mUpdateKey, mDisplayName, {}, std::nullopt, mDeviceXmlDataType, mMessageID);
}

// ---- The queue

GetDeviceMessagesResponse::GetDeviceMessagesResponse(const QJsonObject& json, const DataTypesByName& nameToDataTypes)
    : mServiceHost(stringOf(json, "serviceHost")) {
  const auto messages = SafeJSON::safeObjectForKey(json, QStringLiteral("messages"));
  if (!messages || !messages->isArray()) return;
  for (const QJsonValue& value : messages->toArray()) {
    if (!value.isObject()) continue;
    const QJsonObject element = value.toObject();
    const QString type = stringOf(element, "messageType");
    if (type == kSoftwareUpdateMessageType) continue;
    const auto dataType = nameToDataTypes.constFind(stringOf(element, "deviceXmlDataType"));
    const bool hasInput = dataType != nameToDataTypes.constEnd() && dataType->firstInput().has_value();
    if (!hasInput && type != kCheckBackMessageType && type != kTrueUpMessageType) continue;
    mMessages.append(DeviceFileMessage::fromJSONObject(element));
  }
}

GetDeviceMessagesDelegate::GetDeviceMessagesDelegate(const XMLDevice& device, OAuthInfo oauth)
    : mUnitID(device.unitID()), mNameToDataTypes(device.nameToDataTypes()), mOAuth(std::move(oauth)) {}

std::optional<URLRequest> GetDeviceMessagesDelegate::createRequest(Error* error) {
  const QUrl url = query::resolve(QStringLiteral("device-service/devicemessage/messages?device_id=%1").arg(mUnitID),
                                  ServerUtil::kinexaURL());
  auto request = query::signedRequest(url, mOAuth, mUnitID, "GetDeviceMessagesDelegate", error);
  if (!request) return std::nullopt;
  request->setHttpMethod("GET");
  request->setValue(QByteArrayLiteral("application/octet-stream"), QByteArrayLiteral("Content-Type"));
  request->prepare();
  return request;
}

std::optional<DeviceFileMessages> GetDeviceMessagesDelegate::answer(const HTTPURLResponse&, const QByteArray& data,
                                                                    Error* error) {
  const auto object = query::parseJsonObject(data, error);
  if (!object) return std::nullopt;
  return GetDeviceMessagesResponse(*object, mNameToDataTypes).messages();
}

std::optional<URLRequest> AcknowledgeDeviceMessageDelegate::createRequest(Error* error) {
  const QUrl url =
      query::resolve(QStringLiteral("device-service/devicemessage/message/%1?status=received").arg(mMessageID),
                     ServerUtil::kinexaURL());
  auto request = query::signedRequest(url, mOAuth, quint32(mUnitID), "AcknowledgeDeviceMessageDelegate", error);
  if (!request) return std::nullopt;
  request->setHttpMethod("POST");
  request->setValue(QByteArrayLiteral("PUT"), QByteArrayLiteral("X-HTTP-Method-Override"));
  request->setValue(QByteArrayLiteral("application/xml"), QByteArrayLiteral("Content-Type"));
  request->prepare();
  return request;
}

std::optional<QByteArray> AcknowledgeDeviceMessageDelegate::answer(const HTTPURLResponse&, const QByteArray& data,
                                                                   Error*) {
  return data;
}
