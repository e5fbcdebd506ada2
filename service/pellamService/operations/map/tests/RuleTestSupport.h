// Pieces of the planning rule tests: device records stated by value (card slot, automotive-OEM
// volumes, capabilities), projections stated by value, map regions built from their sizes, and
// the log lines a rule wrote.
#pragma once

#include "MapTestSupport.h"
#include "service/pellamService/operations/map/rules/MapRules.h"
#include "tests/support/LogCapture.h"

#include <functional>

namespace maptest {

// The log lines written while it lives, as "<level> <message>" ("info", "warning", "error").
class LogCapture {
 public:
  QStringList lines() const {
    QStringList out =
        QString::fromStdString(mCapture.text().substr(mSkipped)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& line : out) {
      if (line.startsWith(QLatin1String("warn "))) line.replace(0, 4, QStringLiteral("warning"));
    }
    return out;
  }
  // The lines that do not tell of a map update record being read.
  QStringList ruleLines() const {
    QStringList out;
    for (const QString& line : lines()) {
      if (!line.contains(QLatin1String("MapUpdateEx Flow"))) out.append(line);
    }
    return out;
  }
  // Forgets the lines so far.
  void clear() { mSkipped = mCapture.text().size(); }

 private:
  ostrel::test::LogCapture mCapture{"%l %v"};
  std::size_t mSkipped = 0;
};

// A device record stated by value.
struct DeviceSetup {
  qint32 segment = kMarketSegmentAutomotive;
  qint32 externalMedia = kExternalMediaSD;
  qint32 mapStorage = kMapStorageUnspecified;
  QString model = QStringLiteral("Pavlin 760");
  QList<DataTypeContainer> dataTypes = {};
  QList<UpdateFile> updateFiles = {};
  qint64 cardMaxSize = 32000000000;
  QList<AOEMVolume> volumes = {};
};

class SpecReader : public ValueDeviceReader {
 public:
  std::optional<StorageLocations> storage;
  std::optional<QList<AOEMVolume>> volumes;
  std::optional<StorageLocations> getExternalStorageLocations(Error*) override { return storage; }
  std::optional<QList<AOEMVolume>> getAOEMVolumes(Error*) override { return volumes; }
};

inline XMLDevicePtr ruleDevice(const DeviceSetup& setup, MountPointPtr mountPoint = nullptr) {
  devmgrtest::ModelValues values;
  values.unitID = 77u;
  values.model = setup.model;
  values.dataTypes = setup.dataTypes;
  values.updateFiles = setup.updateFiles;
  values.mountPoint =
      mountPoint ? mountPoint : std::make_shared<devmgrtest::FakeMountPoint>(kMountTypeMassStorage, true);
  SpecReader reader;
  reader.storage = StorageLocations{
      {QStringLiteral("Map"), ExternalStorageLocation(QStringLiteral("Map"), {}, {}, {}, 0, setup.cardMaxSize)}};
  reader.volumes = setup.volumes;
  auto device = XMLDevice::initWithDevice(devmgrtest::makeModel(values, std::move(reader)));
  device->setCapabilities(Capabilities(setup.segment, false, kMountTypeMassStorage));
  device->setExternalMediaType(setup.externalMedia);
  device->setMapStorageLocation(setup.mapStorage);
  return device;
}

struct AdditionSpec {
  const char* part;
  const char* type;
  quint64 size;
  const char* locale = nullptr;
  bool reinstallOnly = false;
};

// A region of `part` whose map file has `imageSize` bytes, with these additions; no padding.
inline MapContentExPtr region(const QString& part, quint64 imageSize, const QList<AdditionSpec>& additions = {},
                              const QString& parent = QStringLiteral("")) {
  QJsonArray list;
  for (const AdditionSpec& a : additions) {
    QJsonObject addition{{"PartNumber", a.part},
                         {"ContentType", a.type},
                         {"IsReinstallOnly", a.reinstallOnly},
                         {"Urls", QJsonArray{QJsonObject{{"Type", 1},
                                                         {"Url", QStringLiteral("files/%1.img").arg(a.part)},
                                                         {"Md5", QStringLiteral("md5-%1").arg(a.part)},
                                                         {"Size", double(a.size)}}}}};
    if (a.locale) addition.insert(QStringLiteral("Locale"), a.locale);
    list.append(addition);
  }
  const QJsonObject json{
      {"PartNumber", part},
      {"ContentType", "PreProgrammedMaps"},
      {"Urls", QJsonArray{QJsonObject{{"Type", 1}, {"Url", "map.img"}, {"Size", double(imageSize)}}}},
      {"AdditionalContent", list}};
  auto content = MapContentEx::fromJson(json, nullptr, parent);
  EXPECT_TRUE(content);
  auto exact = content->mutableCopy();
  exact->setSizePadding(0);
  return exact->copy();
}

// An update of these contents (listed as given) with the group "CNNA".
inline MapUpdateEx updateOf(const QList<MapContentExPtr>& contents, const QString& group = QStringLiteral("CNNA")) {
  MutableMapUpdateEx update;
  update.setUpdateKey(MapUpdateKey::deviceKey(group, 2026, 10));
  update.setPartNumber(QStringLiteral("010-D1234-00"));
  QList<MapContentPtr> list;
  for (const auto& c : contents) list.append(c);
  update.setContents(list);
  update.setMapInstallTypes(kMapInstallTypeInstall);
  return update;
}

inline DeviceDataType mapEntry(const char* path = "map", const char* base = "gmapprom", const char* ext = "img") {
  return devmgrtest::entry(path, base, ext, kTransferDirectionInput);
}

// A projection of the content: the map goes to "map/gmapprom.img" internally; nothing else is
// set unless the change says so.
inline Projection projectionOf(const MapContentExPtr& content, const std::function<void(Projection&)>& change = {}) {
  Projection projection;
  projection.setMapContent(content);
  projection.setInternalMapDataType(mapEntry());
  projection.setInternalMapFileName(QStringLiteral("gmapprom.img"));
  if (change) change(projection);
  return projection;
}

inline QStringList partsOf(const QList<AdditionalContentExPtr>& additions) {
  QStringList out;
  for (const auto& a : additions) out.append(a->partNumber());
  return out;
}

}  // namespace maptest
