#pragma once
// Small builders of updates and update groups for the tests of the update run model and the
// queue pod, and of the ends of a sync's operations. Content, safety-camera and universal-map
// updates are the real records; regional and SD-card records are stood in for by a coded test
// class registered as an update object, as their features register theirs.

#include "client/Operations/UpdateItems.h"
#include "client/UI/Shared/PageNotification.h"
#include "core/DLC/DLCContent.h"
#include "core/DLC/SafetyCameraRecords.h"
#include "core/IPC/SharedRecords.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationTypes.h"
#include "core/sync/SyncRecords.h"
#include "core/sync/UploadRecords.h"
#include "core/updates/FirmwareUpdate.h"
#include "core/updates/InstallRecords.h"
#include "core/updates/UpdateGroup.h"
#include "core/updates/UpdateKeys.h"
#include "core/updates/map/MapUpdateRecords.h"
#include "ipc-coder/IPCCoder.h"

#include <QJsonArray>
#include <QJsonObject>
#include <mutex>

namespace update_fixtures {

// A content-like record: a key and a size.
struct TestItem {
  static constexpr char kClassName[] = "TestUpdateItem";
  QString identifier;
  quint64 updateType = 0;
  quint64 size = 0;
  bool operator==(const TestItem&) const = default;
  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.identifier);
    c.codeUint64(s.updateType);
    c.codeUint64(s.size);
  }
  CODED_RECORD_FROM_FIELDS(TestItem)
};

inline void registerTestClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerSharedRecordClasses();
    CoderRegistry::shared().registerClass<TestItem>();
    update_items::registerUpdateClass(QMetaType::fromType<TestItem>(), [](const QVariant& v) {
      const auto item = v.value<TestItem>();
      return std::optional(AnyUpdateKey(GenericUpdateKey(item.identifier, item.updateType)));
    });
    UpdateGroup::registerContentSizeFunction(QMetaType::fromType<TestItem>(),
                                             [](const QVariant& v) { return v.value<TestItem>().size; });
  });
}

inline FirmwareUpdate firmware(const QString& part, qint32 severity = 2, bool primary = false, bool restart = false,
                               qint64 order = 0, quint64 size = 1024) {
  MutableFirmwareUpdate f(FirmwareUpdateKey(part, QStringLiteral("1.00")));
  f.setDisplayName(part);
  f.setSeverity(severity);
  f.setIsPrimaryFirmware(primary);
  f.setRequiresRestart(restart);
  f.setInstallationOrder(order);
  f.setSize(size);
  return f;
}

inline QVariant mapUpdate(const QString& group, quint64 major = 1, quint64 rootSize = 0, quint64 totalSize = 0,
                          const QString& computerGroup = {}) {
  MapUpdate m;
  m.setUpdateKey(MapUpdateKey::deviceKey(group, major, 0));
  m.setDisplayName(group);
  m.setDisplayVersion(QStringLiteral("%1.0").arg(major));
  m.setTotalContentSize(totalSize);
  auto root = std::make_shared<MapContent>();
  root->setPartNumber(group + QStringLiteral("-root"));
  root->setFileSize(rootSize);
  m.setContents({root});
  if (!computerGroup.isEmpty()) {
    auto computer = std::make_shared<ComputerMapUpdate>();
    computer->setUpdateKey(MapUpdateKey::computerKey(computerGroup, major, 0));
    m.setComputerUpdate(computer);
  }
  return QVariant::fromValue(m);
}

inline QVariant computerMap(const QString& group, quint64 major = 1) {
  ComputerMapUpdate c;
  c.setUpdateKey(MapUpdateKey::computerKey(group, major, 0));
  c.setDisplayName(group);
  c.setDisplayVersion(QStringLiteral("%1.0").arg(major));
  return QVariant::fromValue(c);
}

inline LanguagePackUpdate languagePack(const QString& locale) {
  LanguagePackUpdate pack;
  pack.setUpdateKey(LanguagePackUpdateKey(locale));
  pack.setLocaleCode(locale);
  return pack;
}

inline QVariant item(const QString& identifier, quint64 type, quint64 size = 0) {
  return QVariant::fromValue(TestItem{identifier, type, size});
}
// A content update of one file of `size` bytes.
inline QVariant content(const QString& identifier, quint64 size = 0) {
  const DLCContent file(std::nullopt, identifier + QStringLiteral("-file"), size, {}, {});
  return QVariant::fromValue(GeneralDLCUpdate(GenericUpdateKey(identifier, kUpdateTypeDLC), {file}, std::nullopt));
}
// A safety-camera update of `size` bytes.
inline QVariant safetyCameras(const QString& identifier, quint64 size = 0) {
  const SafetyCameraRegion region(std::nullopt, identifier + QStringLiteral("-region"), size, {}, false);
  return QVariant::fromValue(SafetyCameraUpdate(GenericUpdateKey(identifier, kUpdateTypeSafetyCamera), {region},
                                                identifier, std::nullopt, identifier));
}
// Details of bought content.
inline QVariant boughtContent(const QString& partNumber) {
  return QVariant::fromValue(FirstPartyDlcDownloadDetails(partNumber, {}, {}));
}

// A universal map named `name` whose preferred option has one file of `optionSize` bytes,
// installed in internal storage.
inline UniversalMap universalMap(const QString& name, quint64 optionSize = 0) {
  // Every text is present: the map records compare absent texts as different.
  const QJsonObject deliverable{{"sizeInBytes", qint64(optionSize)}, {"type", 1}, {"md5", "0"}, {"url", name + ".img"}};
  const QJsonObject file{{"partNumber", name + "-file"},
                         {"fileName", name + ".img"},
                         {"externalFileName", name + ".img"},
                         {"dataType", "map"},
                         {"locale", "en"},
                         {"deliverableOptions", QJsonArray{deliverable}}};
  const QJsonObject identifier{{"regionPartNumber", name}, {"mapImagePartNumber", name + "-image"}};
  const QJsonObject option{{"displayName", name},
                           {"isPreferred", true},
                           {"previewUrl", name + ".png"},
                           {"identifier", identifier},
                           {"files", QJsonArray{file}}};
  UniversalMap map = UniversalMap::fromJson(QJsonObject{
      {"displayName", name}, {"installOptions", QJsonArray{QJsonObject{{"displayName", "other"}}, option}}});
  map.setInstallationLocation(kUniversalMapLocationInternal);
  return map;
}
inline QVariant universalMapItem(const QString& name, quint64 optionSize = 0) {
  return QVariant::fromValue(universalMap(name, optionSize));
}

inline AnyUpdateKey keyOf(const QVariant& update) { return *update_items::updateKey(update); }

inline UpdateGroup::ObjectsByKey byKey(const QVariantList& updates) {
  UpdateGroup::ObjectsByKey objects;
  for (const auto& u : updates) objects.insert(keyOf(u), u);
  return objects;
}
inline UpdateGroup::FirmwareByKey firmwareByKey(const QList<FirmwareUpdate>& updates) {
  UpdateGroup::FirmwareByKey objects;
  for (const auto& u : updates) objects.insert(u.updateKey(), u);
  return objects;
}

inline QStringList identifiers(const QVariantList& updates) {
  QStringList out;
  for (const auto& u : updates) {
    if (const auto f = update_items::firmwareUpdate(u)) {
      out << f->updateKey().partNumber();
      continue;
    }
    const auto key = update_items::updateKey(u);
    if (const auto universal = update_items::universalMap(u)) {
      out << universal->displayName();
      continue;
    }
    out << (key ? key->identifier() : QStringLiteral("?"));
  }
  return out;
}
inline QStringList identifiers(const QList<UniversalMap>& maps) {
  QStringList out;
  for (const auto& map : maps) out << map.displayName();
  return out;
}
inline QStringList identifiers(const QList<FirmwareUpdate>& updates) {
  QStringList out;
  for (const auto& u : updates) out << u.updateKey().partNumber();
  return out;
}

// An operation's successful end.
inline DeviceOpProgress operationEnd(const OperationToken& token) {
  MutableDeviceOpProgress p(token);
  p.setPhase(kPhaseSucceeded);
  p.setPercentComplete(100.0);
  return DeviceOpProgress(p);
}

// A sync upload's successful end with its file list: this many files finished, this many failed;
// of the finished ones `held` were not sent (the fitness service had them), the others were.
inline DeviceOpProgress syncUploadEnd(const OperationToken& token, int uploaded, int failed, int held = 0) {
  MutableDeviceOpProgress p(operationEnd(token));
  QList<SyncFile> files;
  for (int i = 0; i < uploaded + failed; ++i) {
    SyncFile file(QStringLiteral("2024-11-12-18-20-00.fit"), 4);
    file.setStatus(i < uploaded ? kSyncFileStatusUploaded : kSyncFileStatusFailed);
    files.append(file);
  }
  p.setInfo(ProgressInfo{.syncUploadFiles = files, .syncUploadSent = uploaded - held});
  return DeviceOpProgress(p);
}

// The upload's end with the files it set aside, each "name|reason" and refused by this sync or
// an earlier one.
inline DeviceOpProgress withSetAside(const DeviceOpProgress& upload, const QStringList& files, bool refusedNow) {
  MutableDeviceOpProgress p(upload);
  QList<SetAsideUpload> list;
  for (const QString& file : files)
    list.append({file.section(QLatin1Char('|'), 0, 0), file.section(QLatin1Char('|'), 1), refusedNow});
  ProgressInfo info = p.info();
  info.syncUploadSetAside = list;
  p.setInfo(info);
  return DeviceOpProgress(p);
}

// The ends of a finished sync's operations and the summary its banner gives of them.
struct SyncEnd {
  const char* name;
  QList<DeviceOpProgress> ended;
  QString summary;
  // What the service's update store says of the software the sync wrote: it awaits the device's
  // restart (coded as the reply of hasUnappliedPrimaryFirmwareUpdate:), or the device reports it.
  bool awaitsRestart = false;
  // The banner's style: a sync that set files aside warns.
  int displayType = kBannerDisplaySuccess;
  QByteArray awaitsRestartReply() const {
    Coder coder;
    coder.encodeBool(awaitsRestart);
    return coder.data();
  }
};
inline QList<SyncEnd> syncEnds() {
  const OperationToken download(QStringLiteral("sync-down"), kOperationTypeSyncDownload);
  const OperationToken upload(QStringLiteral("sync-up"), kOperationTypeSyncUpload);
  const OperationToken install(QStringLiteral("install"), kOperationTypeSoftwareUpdate);
  return {
      {"three sent", {operationEnd(download), syncUploadEnd(upload, 3, 0)}, "Sync Complete: 3 files sent to Kinexa."},
      {"nothing new",
       {operationEnd(download), syncUploadEnd(upload, 0, 0)},
       "Sync Complete: there was nothing new to send to Kinexa."},
      {"a copy of a sent activity, not sent again",
       {operationEnd(download), syncUploadEnd(upload, 1, 0, 1)},
       "Sync Complete: there was nothing new to send to Kinexa."},
      {"two sent beside one the service had",
       {operationEnd(download), syncUploadEnd(upload, 3, 0, 1)},
       "Sync Complete: 2 files sent to Kinexa."},
      {"one sent and new software",
       {syncUploadEnd(upload, 1, 0), operationEnd(install)},
       "Sync Complete: 1 file sent to Kinexa. New software was sent to your device; it installs when the device "
       "restarts.",
       true},
      {"one sent and new software the device reports",
       {syncUploadEnd(upload, 1, 0), operationEnd(install)},
       "Sync Complete: 1 file sent to Kinexa. New software was installed on your device."},
      {"no upload", {operationEnd(download)}, "Sync Complete"},
      {"two sent, one refused and set aside",
       {operationEnd(download),
        withSetAside(syncUploadEnd(upload, 2, 0),
                     {QStringLiteral("2024-11-13-00-00-00.fit|The file is not a valid FIT file.")}, true)},
       "Sync Complete: 2 files sent to Kinexa. Kinexa did not take 2024-11-13-00-00-00.fit: The file is not a valid "
       "FIT file. The file is kept on this computer and is not sent again until it changes.",
       false,
       kBannerDisplayWarning},
      {"nothing new beside a file set aside before",
       {operationEnd(download),
        withSetAside(syncUploadEnd(upload, 0, 0), {QStringLiteral("2024-11-13-00-00-00.fit|Not a FIT file")}, false)},
       "Sync Complete: there was nothing new to send to Kinexa. Kinexa did not take 2024-11-13-00-00-00.fit: Not a "
       "FIT file. The file is kept on this computer and is not sent again until it changes.",
       false,
       kBannerDisplayWarning},
      {"two files set aside",
       {withSetAside(syncUploadEnd(upload, 1, 0),
                     {QStringLiteral("a.fit|The file is not a valid FIT file."), QStringLiteral("b.fit|")}, true)},
       "Sync Complete: 1 file sent to Kinexa. Kinexa did not take 2 files: a.fit (The file is not a valid FIT "
       "file); b.fit (Kinexa gave no reason). They are kept on this computer and are not sent again until "
       "they change.",
       false,
       kBannerDisplayWarning},
  };
}

}  // namespace update_fixtures
