#pragma once
// The sample navigator's My Maps as the fake service tells it: a Forelan 245 with a card slot,
// 8 GB of internal storage (2.4 GB free, the Pyrenees already on it) and a 16 GB card, and the
// maker's optional maps for it in three categories.

#include "client/tests/support/FakeIpcClient.h"
#include "core/device/ClientDevice.h"
#include "core/device/DeviceRecords.h"
#include "core/updates/universalmap/UniversalMapRecords.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <memory>

namespace my_maps_fixtures {

constexpr quint32 kNavigator = 3902;
constexpr qint64 kMB = 1024 * 1024;

inline QJsonObject file(const QString& name, const QString& external, qint64 size) {
  return QJsonObject{{"fileName", name},
                     {"externalFileName", external},
                     {"deliverableOptions", QJsonArray{QJsonObject{{"type", 1}, {"sizeInBytes", size}}}}};
}

inline QJsonObject region(const QString& name, bool preferred, const QJsonArray& files, const QString& preview = {}) {
  QJsonObject o{{"displayName", name}, {"isPreferred", preferred}, {"files", files}};
  if (!preview.isEmpty()) o.insert("previewUrl", preview);
  return o;
}

// A map of the navigator's shop: its type, regions and where it lies now. The service lists
// the files of an installed map as the files its change removes; `canUninstall` false: a map the
// device requires.
inline UniversalMap offered(const QString& type, const QString& name, const QJsonArray& regions, qint32 location = 0,
                            bool canUninstall = true) {
  QJsonArray installed;
  if (location != 0)
    for (const QJsonValue& f : regions.first().toObject().value("files").toArray())
      installed.append(QJsonObject{{"fileName", f.toObject().value("fileName")}});
  UniversalMap map = UniversalMap::fromJson(
      QJsonObject{{"displayName", name},
                  {"mapType", type},
                  {"canUninstall", canUninstall},
                  {"filesToRemove", installed},
                  {"release", QJsonObject{{"productGroupName", name}, {"majorVersion", 2026}, {"minorVersion", 20}}},
                  {"installOptions", regions}});
  map.setInstallationLocation(location);
  return map;
}

inline QList<UniversalMap> navigatorShop() {
  const QString preview = QStringLiteral("https://maps.example.test/preview/%1.png");
  return {
      offered("Topo", "TopoActive Alps",
              {region("Alps", true, {file("alps.img", "Map/alps.img", 900 * kMB)}, preview.arg("alps")),
               region("Alps West", false, {file("alps-w.img", "Map/alps-w.img", 400 * kMB)}, preview.arg("alps-w"))}),
      offered("Topo", "TopoActive Pyrenees",
              {region("Pyrenees", true, {file("pyr.img", "Map/pyr.img", 600 * kMB)}, preview.arg("pyr"))}, 1),
      offered("Roads", "City Navigator Coast", {region("Coast", true, {file("coast.img", "", 1200 * kMB)})}),
      offered("Outdoor", "Trail Overlay", {region("Trails", true, {file("trails.img", "Map/trails.img", 80 * kMB)})}),
  };
}

inline std::shared_ptr<const ClientDevice> navigator(quint32 unitID = kNavigator) {
  ClientDevice::Fields f;
  f.unitID = unitID;
  f.name = QStringLiteral("Forelan 245");
  f.model = QStringLiteral("Forelan 245");
  f.externalMediaType = 2;
  f.connected = true;
  f.faqUrl = QStringLiteral("https://support.example.test/forelan-245/faq");
  return std::make_shared<const ClientDevice>(ClientDevice(f));
}

// 8 GB internal with 2.4 GB free; with `card`, a 16 GB card with 10 GB free.
inline DeviceStorageInfo navigatorStorage(bool card = true) {
  return DeviceStorageInfo(quint64(2400) * kMB, quint64(8192) * kMB, card ? quint64(10240) * kMB : 0,
                           card ? quint64(16384) * kMB : 0, card);
}

// The device's files by (volume, path) and their sizes.
using DeviceFiles = QHash<std::pair<int, QString>, qint64>;

// Answers the service's file questions for `unitID` from `files` as they are when asked (the
// caller keeps them).
inline void answerFileQueries(FakeIpcClient& fake, const DeviceFiles& files, quint32 unitID = kNavigator) {
  fake.setOnCall([&fake, &files, unitID](const FakeIpcClient::Call& call) {
    const bool exists = call.selector == "getFileExists:forDevice:atStorageLocation:";
    if (!exists && call.selector != "getSizeOfFile:forDevice:atStorageLocation:") return;
    Decoder d(call.arguments);
    const QString path = d.decodeString();
    const quint32 unit = d.decodeUInt32();
    const quint64 location = d.decodeUint64();
    const auto it = files.constFind({int(location), path});
    const bool known = unit == unitID && it != files.constEnd();
    Coder reply;
    if (exists) reply.encodeBool(known);
    else reply.encodeInt64(known ? *it : 0);
    fake.setReply(call.selector, reply.data());
  });
}

// The Pyrenees on the internal storage.
inline DeviceFiles navigatorFiles() { return {{{0, "pyr.img"}, 600 * kMB}}; }

// A map of the sample navigator's shop, as the service sends it: one preferred region, a
// release, where it lies now, whether old files go.
inline UniversalMap shopMap(const QString& name, qint32 installedOn, bool hasOldFiles = false, bool reinstall = false) {
  QJsonArray remove;
  if (hasOldFiles) remove.append(QJsonObject{{"fileName", name + "-old.img"}});
  UniversalMap map = UniversalMap::fromJson(
      QJsonObject{{"displayName", name},
                  {"isReinstall", reinstall},
                  {"filesToRemove", remove},
                  {"release", QJsonObject{{"productGroupName", name}, {"majorVersion", 2026}, {"minorVersion", 20}}},
                  {"installOptions", QJsonArray{QJsonObject{{"displayName", name}, {"isPreferred", true}}}}});
  map.setInstallationLocation(installedOn);
  return map;
}

inline UniversalMapUpdate change(const UniversalMap& map, qint32 target, bool uninstall = false) {
  return UniversalMapUpdate(map, map.installOptions().value(0), target, uninstall);
}

// "<map> on <storage>" of each change (records that crossed the connection differ in absent
// texts from those made here).
inline QStringList names(const QList<UniversalMapUpdate>& changes) {
  QStringList out;
  for (const UniversalMapUpdate& c : changes)
    out << QStringLiteral("%1 on %2").arg(c.map().displayName()).arg(c.storageLocation());
  return out;
}

// The pages' handlers run from the main queue, and may post more: let them all run.
inline void settle() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

}  // namespace my_maps_fixtures
