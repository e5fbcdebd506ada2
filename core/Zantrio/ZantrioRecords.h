#pragma once
// Watch apps of the Zantrio platform as the parts of the system pass them around:
//   AppItem / AppUpdateKey      an app as the store describes it, and its update key;
//   ZantrioApp / StoreApp       an app as it sits on a device (preloaded, or from the store);
//   ReadAppSettingsResponse     what was read from a device's watch-app configuration;
//   WriteAppSettingsRequest     the order of apps to write back;
//   StoreAppHelper              where a watch app's settings file lives on a device.
// All cross the IPC connection by copy with plain, order-dependent coding. ZantrioApp and
// StoreApp also have a keyed form (a property-list dictionary) for the app lists kept on the
// computer.

#include "DeviceFoundation/DataTypeContainer.h"
#include "core/updates/UpdateKey.h"
#include "ipc-coder/IPCCoder.h"

#include <QJsonObject>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <optional>

// App type numbers shared by the watch-app records.
enum ZantrioAppType : qint32 {
  kZantrioAppTypeUnknown = 0,
  kZantrioAppTypeDataField = 1,
  kZantrioAppTypeApplication = 2,
  kZantrioAppTypeWidget = 3,
  kZantrioAppTypeWatchFace = 4,
  kZantrioAppTypeAudioContentProvider = 5,
};

// The data type of a device that keeps watch-app settings files.
inline constexpr char kZantrioAppsSettingsFileDataType[] = "ZantrioAppsSettingsFile";

class AppUpdateKey final : public UpdateKeyBase<AppUpdateKey> {
 public:
  static constexpr char kClassName[] = "AppUpdateKey";

  AppUpdateKey() = default;
  explicit AppUpdateKey(QString identifier) : mIdentifier(std::move(identifier)) {}

  QString identifier() const override { return mIdentifier; }
  quint64 updateType() const override { return kUpdateTypeApp; }
  quint64 hash() const override { return stringHash(mIdentifier) + 31; }
  friend bool operator==(const AppUpdateKey& a, const AppUpdateKey& b) { return a.mIdentifier == b.mIdentifier; }

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mIdentifier);
  }
  CODED_RECORD_FROM_FIELDS(AppUpdateKey)

 private:
  QString mIdentifier;
};

class AppItem {
 public:
  static constexpr char kClassName[] = "AppItem";

  AppItem() = default;
  // One app of a store reply; absent or null members leave their fields empty. Never fails.
  static AppItem initWithDictionary(const QJsonObject& dictionary);
  static AppItem initWithAppId(const QString& appId, const QString& name, qint32 type, quint64 sizeInBytes);

  // The type number of a store type name (exact comparison); 0 for any other name.
  static qint32 appTypeForName(const QString& name);
  // True for the built-in apps that may not be removed (app ids compared without case).
  static bool isBlockedForRemoval(const QString& appId);

  const AppUpdateKey& updateKey() const { return mUpdateKey; }
  const QString& displayName() const { return mDisplayName; }
  const QStringList& displayDescription() const { return mDisplayDescription; }
  const std::optional<QUrl>& eulaUrl() const { return mEulaUrl; }
  const QString& appId() const { return mAppId; }
  const QString& developerName() const { return mDeveloperName; }
  const QString& appName() const { return mAppName; }
  qint64 latestInternalVersionNumber() const { return mLatestInternalVersionNumber; }
  const QString& latestVersionName() const { return mLatestVersionName; }
  const QStringList& permissions() const { return mPermissions; }
  quint64 appSizeInBytes() const { return mAppSizeInBytes; }
  const QString& appTypeName() const { return mAppTypeName; }
  qint32 appType() const { return mAppType; }
  bool permisionsChanged() const { return mPermisionsChanged; }
  bool hasSettings() const { return mHasSettings; }
  const QString& iconUrl() const { return mIconUrl; }
  void setIconUrl(const QString& url) { mIconUrl = url; }
  bool canBeRemoved() const { return mCanBeRemoved; }

  bool operator==(const AppItem&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecord(s.mUpdateKey);
    c.codeString(s.mDisplayName);
    c.codeStringArray(s.mDisplayDescription);
    c.codeURLString(s.mEulaUrl);
    c.codeString(s.mAppId);
    c.codeString(s.mDeveloperName);
    c.codeString(s.mAppName);
    c.codeInt64(s.mLatestInternalVersionNumber);
    c.codeString(s.mLatestVersionName);
    c.codeStringArray(s.mPermissions);
    c.codeUint64(s.mAppSizeInBytes);
    c.codeString(s.mAppTypeName);
    c.codeInt(s.mAppType);
    c.codeBool(s.mPermisionsChanged);
    c.codeBool(s.mHasSettings);
    c.codeString(s.mIconUrl);
    c.codeBool(s.mCanBeRemoved);
  }
  CODED_RECORD_FROM_FIELDS(AppItem)

 private:
  void setAppId(const QString& appId);

  AppUpdateKey mUpdateKey;
  QString mDisplayName;
  QStringList mDisplayDescription;
  std::optional<QUrl> mEulaUrl;
  QString mAppId;
  QString mDeveloperName;
  QString mAppName;
  qint64 mLatestInternalVersionNumber = 0;
  QString mLatestVersionName;
  QStringList mPermissions;
  quint64 mAppSizeInBytes = 0;
  QString mAppTypeName;
  qint32 mAppType = kZantrioAppTypeUnknown;
  bool mPermisionsChanged = false;
  bool mHasSettings = false;
  QString mIconUrl;
  bool mCanBeRemoved = true;
};

// An app on a device. A plain ZantrioApp came with the device.
class ZantrioApp {
 public:
  static constexpr char kClassName[] = "ZantrioApp";

  ZantrioApp() = default;
  ZantrioApp(QString appId, QString name, QString fileName, qint32 type, bool isDisabled, quint32 nativeAppId,
             bool isFavorite)
      : mAppId(std::move(appId)),
        mAppName(std::move(name)),
        mFileName(std::move(fileName)),
        mAppType(type),
        mIsDisabled(isDisabled),
        mNativeAppId(nativeAppId),
        mIsFavorite(isFavorite) {}
  // Without a file name.
  ZantrioApp(QString appId, QString name, qint32 type, bool isDisabled, quint32 nativeAppId, bool isFavorite)
      : ZantrioApp(std::move(appId), std::move(name), QString(), type, isDisabled, nativeAppId, isFavorite) {}

  const QString& appId() const { return mAppId; }
  const QString& appName() const { return mAppName; }
  const QString& fileName() const { return mFileName; }
  qint32 appType() const { return mAppType; }
  bool isDisabled() const { return mIsDisabled; }
  quint32 nativeAppId() const { return mNativeAppId; }
  bool isFavorite() const { return mIsFavorite; }
  void setIsFavorite(bool favorite) { mIsFavorite = favorite; }
  bool isPreloaded() const { return true; }

  bool operator==(const ZantrioApp&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mAppId);
    c.codeString(s.mAppName);
    c.codeString(s.mFileName);
    c.codeInt(s.mAppType);
    c.codeBool(s.mIsDisabled);
    c.codeUInt32(s.mNativeAppId);
    c.codeBool(s.mIsFavorite);
  }
  CODED_RECORD_FROM_FIELDS(ZantrioApp)

  // The keyed form: "appId", "appName", "fileName", "appType", "isDisabled", "nativeAppId",
  // "isFavorite". Reading refuses a dictionary without app id or name or with type 0 (logged
  // "Failed to decode ZantrioApp").
  QVariantMap toPropertyList() const;
  static std::optional<ZantrioApp> fromPropertyList(const QVariantMap& dictionary);

 protected:
  QString mAppId;
  QString mAppName;
  QString mFileName;
  qint32 mAppType = kZantrioAppTypeUnknown;
  bool mIsDisabled = false;
  quint32 mNativeAppId = 0;
  bool mIsFavorite = false;
};

// An app installed from the store: native id 0, with the installed version and size.
class StoreApp : public ZantrioApp {
 public:
  static constexpr char kClassName[] = "StoreApp";

  StoreApp() = default;
  StoreApp(QString appId, QString name, qint32 type, bool isDisabled, QString fileName, quint32 version, quint64 size,
           bool isFavorite)
      : ZantrioApp(std::move(appId), std::move(name), std::move(fileName), type, isDisabled, 0, isFavorite),
        mVersion(version),
        mSize(size) {}
  // Not disabled.
  StoreApp(QString appId, QString name, qint32 type, QString fileName, quint32 version, quint64 size, bool isFavorite)
      : StoreApp(std::move(appId), std::move(name), type, false, std::move(fileName), version, size, isFavorite) {}

  quint32 version() const { return mVersion; }
  quint64 size() const { return mSize; }
  bool isPreloaded() const { return false; }

  bool operator==(const StoreApp&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mAppId);
    c.codeString(s.mAppName);
    c.codeString(s.mFileName);
    c.codeInt(s.mAppType);
    c.codeBool(s.mIsDisabled);
    c.codeUInt32(s.mVersion);
    c.codeUint64(s.mSize);
    c.codeBool(s.mIsFavorite);
  }
  CODED_RECORD_FROM_FIELDS(StoreApp)

  // The keyed form: "appId", "appName", "fileName", "appType", "isDisabled", "version",
  // "size", "isFavorite" (logged "Failed to decode StoreApp" when refused).
  QVariantMap toPropertyList() const;
  static std::optional<StoreApp> fromPropertyList(const QVariantMap& dictionary);

 private:
  quint32 mVersion = 0;
  quint64 mSize = 0;
};

class ReadAppSettingsResponse {
 public:
  static constexpr char kClassName[] = "ReadAppSettingsResponse";

  ReadAppSettingsResponse() = default;
  ReadAppSettingsResponse(QList<StoreApp> storeApps, QList<ZantrioApp> preloadedApps, QStringList orderedAppIds,
                          quint64 deviceFreeSpace, bool supportsFavorites)
      : mStoreApps(std::move(storeApps)),
        mPreloadedApps(std::move(preloadedApps)),
        mOrderedAppIds(std::move(orderedAppIds)),
        mDeviceFreeSpace(deviceFreeSpace),
        mSupportsFavorites(supportsFavorites) {}

  const QList<StoreApp>& storeApps() const { return mStoreApps; }
  const QList<ZantrioApp>& preloadedApps() const { return mPreloadedApps; }
  const QStringList& orderedAppIds() const { return mOrderedAppIds; }
  quint64 deviceFreeSpace() const { return mDeviceFreeSpace; }
  bool supportsFavorites() const { return mSupportsFavorites; }

  bool operator==(const ReadAppSettingsResponse&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecordArray(s.mStoreApps);
    c.codeRecordArray(s.mPreloadedApps);
    c.codeStringArray(s.mOrderedAppIds);
    c.codeUint64(s.mDeviceFreeSpace);
    c.codeBool(s.mSupportsFavorites);
  }
  CODED_RECORD_FROM_FIELDS(ReadAppSettingsResponse)

 private:
  QList<StoreApp> mStoreApps;
  QList<ZantrioApp> mPreloadedApps;
  QStringList mOrderedAppIds;
  quint64 mDeviceFreeSpace = 0;
  bool mSupportsFavorites = false;
};

class WriteAppSettingsRequest {
 public:
  static constexpr char kClassName[] = "WriteAppSettingsRequest";

  WriteAppSettingsRequest() = default;
  // `orderedApps` holds ZantrioApp and StoreApp values; anything else is dropped.
  WriteAppSettingsRequest(QVariantList orderedApps, quint32 unitId);

  // Each element a ZantrioApp or a StoreApp.
  const QVariantList& orderedApps() const { return mOrderedApps; }
  quint32 unitId() const { return mUnitId; }

  friend bool operator==(const WriteAppSettingsRequest& a, const WriteAppSettingsRequest& b);

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeArray(s.mOrderedApps);
    c.codeUInt32(s.mUnitId);
  }
  CODED_RECORD_FROM_FIELDS(WriteAppSettingsRequest)

 private:
  QVariantList mOrderedApps;
  quint32 mUnitId = 0;
};

class StoreAppHelper {
 public:
  // True when the device's data types hold "ZantrioAppsSettingsFile".
  static bool supportsAppSettingsForDevice(const DataTypesByName& dataTypes);
  template <typename Device>
  static bool supportsAppSettingsForDevice(const Device& device) {
    return supportsAppSettingsForDevice(device.nameToDataTypes());
  }
  // The settings file of an app (its file name with the extension of the settings location,
  // in that location's folder); nothing when the device keeps no settings files.
  static std::optional<QString> getSettingsFilePathForApp(const QString& appFileName, const DataTypesByName& dataTypes);
  template <typename Device>
  static std::optional<QString> getSettingsFilePathForApp(const QString& appFileName, const Device& device) {
    return getSettingsFilePathForApp(appFileName, device.nameToDataTypes());
  }
};

void registerZantrioRecordClasses();
