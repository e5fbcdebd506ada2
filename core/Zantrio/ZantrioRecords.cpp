#include "core/Zantrio/ZantrioRecords.h"

#include "core/Shared/Query/SafeJSON.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/Log.h"

#include <QFileInfo>
#include <QJsonArray>

namespace {

// The one built-in app that may not be removed from a device.
const QString kUnremovableAppId = QStringLiteral("3F2A9C4E-7B1D-4E8A-9C05-6D2B8E1F4A73");

QStringList stringList(const QJsonValue& value) {
  QStringList out;
  for (const QJsonValue& v : value.toArray()) {
    if (v.isString()) out.append(v.toString());
  }
  return out;
}

template <typename T>
std::optional<T> number(const QVariantMap& dictionary, const char* key) {
  const QVariant value = dictionary.value(QLatin1String(key));
  if (!value.isValid()) return std::nullopt;
  bool ok = false;
  const qlonglong n = value.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return T(n);
}

// The fields both app classes share, read from a keyed dictionary; nothing when app id or name
// is missing or the type is 0.
bool readCommon(const QVariantMap& d, QString& appId, QString& name, QString& fileName, qint32& type, bool& disabled,
                bool& favorite) {
  appId = d.value(QStringLiteral("appId")).toString();
  name = d.value(QStringLiteral("appName")).toString();
  fileName = d.value(QStringLiteral("fileName")).toString();
  type = number<qint32>(d, "appType").value_or(0);
  disabled = d.value(QStringLiteral("isDisabled")).toBool();
  favorite = d.value(QStringLiteral("isFavorite")).toBool();
  return !appId.isEmpty() && !name.isEmpty() && type != 0;
}

QVariantMap writeCommon(const ZantrioApp& app) {
  return {{QStringLiteral("appId"), app.appId()},           {QStringLiteral("appName"), app.appName()},
          {QStringLiteral("fileName"), app.fileName()},     {QStringLiteral("appType"), app.appType()},
          {QStringLiteral("isDisabled"), app.isDisabled()}, {QStringLiteral("isFavorite"), app.isFavorite()}};
}

}  // namespace

qint32 AppItem::appTypeForName(const QString& name) {
  if (name == QLatin1String("watchface")) return kZantrioAppTypeWatchFace;
  if (name == QLatin1String("widget")) return kZantrioAppTypeWidget;
  if (name == QLatin1String("application")) return kZantrioAppTypeApplication;
  if (name == QLatin1String("watch-app")) return kZantrioAppTypeApplication;
  if (name == QLatin1String("datafield")) return kZantrioAppTypeDataField;
  if (name == QLatin1String("audio-content-provider-app")) return kZantrioAppTypeAudioContentProvider;
  return kZantrioAppTypeUnknown;
}

bool AppItem::isBlockedForRemoval(const QString& appId) {
  return appId.compare(kUnremovableAppId, Qt::CaseInsensitive) == 0;
}

void AppItem::setAppId(const QString& appId) {
  mAppId = appId;
  mUpdateKey = AppUpdateKey(appId);
  mCanBeRemoved = !isBlockedForRemoval(appId);
}

AppItem AppItem::initWithDictionary(const QJsonObject& d) {
  using namespace SafeJSON;
  AppItem item;
  item.setAppId(safeStringForKey(d, QStringLiteral("appId")).value_or(QString()).toUpper());
  item.mDeveloperName = safeStringForKey(d, QStringLiteral("developerName")).value_or(QString());
  item.mAppName = safeStringForKey(d, QStringLiteral("name")).value_or(QString());
  item.mDisplayName = item.mAppName;
  item.mLatestInternalVersionNumber =
      safeIntegerForKey<qint32>(d, QStringLiteral("latestInternalVersionNumber")).value_or(0);
  item.mLatestVersionName = safeStringForKey(d, QStringLiteral("latestVersionName")).value_or(QString());
  item.mPermissions = stringList(d.value(QStringLiteral("permissions")));
  item.mAppSizeInBytes = quint64(safeIntegerForKey<qint64>(d, QStringLiteral("size")).value_or(0));
  item.mAppTypeName = safeStringForKey(d, QStringLiteral("type")).value_or(QString());
  item.mAppType = appTypeForName(item.mAppTypeName);
  item.mPermisionsChanged = d.value(QStringLiteral("permissionsChanged")).toBool(false) && !item.mPermissions.isEmpty();
  item.mHasSettings = d.value(QStringLiteral("hasSettings")).toBool(false);
  return item;
}

AppItem AppItem::initWithAppId(const QString& appId, const QString& name, qint32 type, quint64 sizeInBytes) {
  AppItem item;
  item.setAppId(appId);
  item.mAppName = name;
  item.mDisplayName = name;
  item.mAppType = type;
  item.mAppSizeInBytes = sizeInBytes;
  return item;
}

QVariantMap ZantrioApp::toPropertyList() const {
  QVariantMap d = writeCommon(*this);
  d.insert(QStringLiteral("nativeAppId"), mNativeAppId);
  return d;
}

std::optional<ZantrioApp> ZantrioApp::fromPropertyList(const QVariantMap& dictionary) {
  ZantrioApp app;
  if (!readCommon(dictionary, app.mAppId, app.mAppName, app.mFileName, app.mAppType, app.mIsDisabled,
                  app.mIsFavorite)) {
    DLOG_ERROR("Failed to decode ZantrioApp");
    return std::nullopt;
  }
  app.mNativeAppId = number<quint32>(dictionary, "nativeAppId").value_or(0);
  return app;
}

QVariantMap StoreApp::toPropertyList() const {
  QVariantMap d = writeCommon(*this);
  d.insert(QStringLiteral("version"), mVersion);
  d.insert(QStringLiteral("size"), mSize);
  return d;
}

std::optional<StoreApp> StoreApp::fromPropertyList(const QVariantMap& dictionary) {
  StoreApp app;
  if (!readCommon(dictionary, app.mAppId, app.mAppName, app.mFileName, app.mAppType, app.mIsDisabled,
                  app.mIsFavorite)) {
    DLOG_ERROR("Failed to decode StoreApp");
    return std::nullopt;
  }
  app.mVersion = number<quint32>(dictionary, "version").value_or(0);
  app.mSize = number<quint64>(dictionary, "size").value_or(0);
  return app;
}

QVariant OrderedApp::toVariant() const {
  if (const auto* app = zantrioApp()) return QVariant::fromValue(*app);
  return QVariant::fromValue(*storeApp());
}

std::optional<OrderedApp> OrderedApp::fromVariant(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<ZantrioApp>()) return OrderedApp(value.value<ZantrioApp>());
  if (value.metaType() == QMetaType::fromType<StoreApp>()) return OrderedApp(value.value<StoreApp>());
  return std::nullopt;
}

QList<OrderedApp> OrderedApp::fromVariants(const QVariantList& values) {
  QList<OrderedApp> apps;
  for (const QVariant& value : values)
    if (auto app = fromVariant(value)) apps.append(std::move(*app));
  return apps;
}

QVariantList OrderedApp::toVariants(const QList<OrderedApp>& apps) {
  QVariantList values;
  for (const OrderedApp& app : apps) values.append(app.toVariant());
  return values;
}

void OrderedApp::encodeWithCoder(Coder& coder) const {
  if (const auto* app = zantrioApp()) coder.encodeRecord(*app);
  else coder.encodeRecord(*storeApp());
}

OrderedApp OrderedApp::decode(Decoder& decoder) {
  const QVariant value = decoder.decodeObject();
  if (decoder.hasError()) return {};
  if (auto app = fromVariant(value)) return *app;
  decoder.fail(QStringLiteral("Expected a ZantrioApp or a StoreApp, found %1")
                   .arg(value.isValid() ? QString::fromLatin1(value.metaType().name()) : QStringLiteral("nil")));
  return {};
}

bool StoreAppHelper::supportsAppSettingsForDevice(const DataTypesByName& dataTypes) {
  return dataTypes.contains(QLatin1String(kZantrioAppsSettingsFileDataType));
}

std::optional<QString> StoreAppHelper::getSettingsFilePathForApp(const QString& appFileName,
                                                                 const DataTypesByName& dataTypes) {
  const auto it = dataTypes.constFind(QLatin1String(kZantrioAppsSettingsFileDataType));
  if (it == dataTypes.constEnd()) return std::nullopt;
  const auto location = it->firstInput();
  if (!location) return std::nullopt;
  // The name comes from the device's app list: a plain file name only, never a path.
  if (appFileName.isEmpty() || appFileName == QLatin1String(".") || appFileName == QLatin1String("..") ||
      appFileName.contains(QLatin1Char('/')) || appFileName.contains(QLatin1Char('\\')) ||
      appFileName.contains(QChar(0)))
    return std::nullopt;
  const QString base = QFileInfo(appFileName).completeBaseName();
  if (base.isEmpty()) return std::nullopt;
  const QString fileName =
      location->fileExtension().isEmpty() ? base : base + QLatin1Char('.') + location->fileExtension();
  QString folder = location->filePath();
  if (folder.isEmpty()) return fileName;
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder + fileName;
}
