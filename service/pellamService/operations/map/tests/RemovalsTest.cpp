// The map update removals and the free-space ledger on the sample navigator's volume and card:
// how the old map is found, the files an update names, additions and part numbers, the numbered
// 3D map, the supplementary map, paths leading out of the storage, and the ledger counting each
// file once.

#include "MapTestSupport.h"
#include "service/pellamService/updates/map/FreeSpaceLedger.h"
#include "service/pellamService/updates/map/MapRemovals.h"

using namespace maptest;
using devmgrtest::container;
using devmgrtest::entry;
using devmgrtest::updateFile;

namespace {

const QString kOldPart = QStringLiteral("010-OLD-00");

class RemovalsTest : public NavigatorFixture {
 protected:
  QStringList removals(const MapUpdateEx& update, const XMLDevicePtr& device, int content = 0) {
    return paths(
        MapRemovals::removalsForMapContent(update, *update.contentsEx().value(content), *device, agents()).files());
  }
};

DataTypeContainer prom(const char* path = "map", const char* base = "qmapprom") {
  return container(kPromDataTypeName, {entry(path, base, "img", kTransferDirectionInput)});
}

// An update of one region of part "010-NEW-00" with these further region members.
MapUpdateEx update(const QByteArray& regionMembers = {}, const QByteArray& updateMembers = {}) {
  return mapUpdate((updateMembers.isEmpty() ? QByteArray() : updateMembers + ",") +
                   R"("AvailableContents":[{"PartNumber":"010-NEW-00","ContentType":"PreProgrammedMaps",
                    "Urls":[{"Type":1,"Url":"new.img","Size":10}])" +
                   regionMembers + "}]");
}

TEST_F(RemovalsTest, TheOldMapAndHowItWasFound) {
  insertCard();
  for (const char* file :
       {"map/qmapprom.img", "map/qmapprom2.img", "map/topo.img", "map/same_a/qmapprom.img", "map/same_b/qmapprom.img"})
    put(QString::fromLatin1(file));
  putOnCard(QStringLiteral("map/qmapupdate_CNNA.img"));
  putOnCard(QStringLiteral("supp/gmapsupp1.img"));
  const DataTypeContainer nMaps = container(kNMapsDataType, {entry("map", "", "img", kTransferDirectionInput)});
  const DataTypeContainer supp =
      container(kSuppMaps1DataType, {entry("supp", "gmapsupp1", "img", kTransferDirectionInput)});
  struct Row {
    const char* name;
    QList<DataTypeContainer> types;
    QList<UpdateFile> files;
    QByteArray regionMembers;
    std::optional<qint32> method;  // of promFileOnDevice; none: no map file determined
    QString removal;               // of removeMapForContent
  };
  const QList<Row> rows = {
      {"the replaced part number's file",
       {prom()},
       {updateFile(kOldPart, "map", "qmapprom2.img", 0, 0), updateFile("010-B", "map", "qmapprom.img", 1, 1)},
       R"(,"PartNumberToReplace":"010-OLD-00")",
       MapRemovals::kDetectionReplacePartNumber,
       "(Internal) : map/qmapprom2.img"},
      {"the only map file",
       {prom()},
       {updateFile("010-A", "map", "qmapprom.img", 1, 1)},
       {},
       MapRemovals::kDetectionSingleProm,
       "(Internal) : map/qmapprom.img"},
      {"no map file: the data type's file (found by no recorded method)",
       {prom()},
       {},
       {},
       MapRemovals::kDetectionUnknown,
       "(Internal) : map/qmapprom.img"},
      {"the regular one beside the topographic map",
       {prom()},
       {updateFile(kPavlin500TopoMapPartNum, "map", "qmapprom1.img", 1, 1),
        updateFile("010-REG", "map", "qmapprom2.img", 1, 1)},
       {},
       MapRemovals::kDetectionRegularProm,
       "(Internal) : map/qmapprom2.img"},
      {"two of one name: the one with both versions",
       {prom()},
       {updateFile("010-A", "map/same_a", "qmapprom.img", 3, 0),
        updateFile("010-B", "map/same_b", "qmapprom.img", 1, 5)},
       {},
       MapRemovals::kDetectionVersion,
       "(Internal) : map/same_b/qmapprom.img"},
      {"two of one name, neither with both versions: the numbered map on the card",
       {prom(), nMaps},
       {updateFile("010-A", "map/same_a", "qmapprom.img", 3, 0),
        updateFile("010-B", "map/same_b", "qmapprom.img", 0, 5)},
       {},
       std::nullopt,
       "(SD) : map/qmapupdate_CNNA.img"},
      {"two different map files and no NMaps: the first supplemental map on the card",
       {prom(), supp},
       {updateFile("010-A", "map", "qmapprom.img", 1, 1), updateFile("010-B", "map", "qmapprom2.img", 1, 1)},
       {},
       std::nullopt,
       "(SD) : supp/gmapsupp1.img"},
      {"three map files and nothing on the card",
       {prom()},
       {updateFile("010-A", "map", "qmapprom.img", 1, 1), updateFile("010-B", "map", "qmapprom2.img", 1, 1),
        updateFile("010-C", "map", "topo.img", 1, 1), updateFile("010-D", "map", "qmapprom3.img", 1, 1)},
       {},
       std::nullopt,
       QString()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto device = deviceWith(row.types, row.files);
    const MapUpdateEx u = update(row.regionMembers);
    const MapContentExPtr content = u.contentsEx().first();
    qint32 method = -1;
    const auto file = MapRemovals::promFileOnDevice(*content, *device, &method);
    if (row.method && *row.method != MapRemovals::kDetectionUnknown) {
      EXPECT_TRUE(file);
      EXPECT_EQ(method, *row.method);
    } else if (!row.method) {
      EXPECT_FALSE(file);
    } else {
      EXPECT_EQ(method, -1);  // not recorded
    }
    const auto removal = MapRemovals::removeMapForContent(u, *content, *device, agents());
    EXPECT_EQ(removal ? removal->description() : QString(), row.removal);
  }
}

TEST_F(RemovalsTest, FilesTheUpdateNamesLieDirectlyInATopFolderAndMatchExactly) {
  insertCard();
  for (const char* file :
       {"map/qmapprom.img", "Dodoze/old.gpi", "POI/old.gpi", "POI/OLD.GPI", "POI/Sub/old.gpi", "System/other.gpi"})
    put(QString::fromLatin1(file));
  putOnCard(QStringLiteral(".System/old.gpi"));
  const auto device = deviceWith({prom()}, {updateFile("010-A", "map", "qmapprom.img", 1, 1)});
  const MapUpdateEx u = update({}, R"("FilesToRemove":[{"Identifier":"old.gpi","IsFileName":true}])");
  // Top folder by top folder, the card after internal storage.
  EXPECT_EQ(removals(u, device), (QStringList{"(Internal) : map/qmapprom.img", "(Internal) : Dodoze/old.gpi",
                                              "(SD) : .System/old.gpi", "(Internal) : POI/old.gpi"}));
  // Without a card nothing on a card is searched.
  volumes.unmount(card);
  DeviceIO::sharedInstance().agentFor(mountPoint)->refreshSD();
  forgetAsked();
  EXPECT_EQ(removals(u, device),
            (QStringList{"(Internal) : map/qmapprom.img", "(Internal) : Dodoze/old.gpi", "(Internal) : POI/old.gpi"}));
  for (const QString& question : asked())
    EXPECT_FALSE(question.startsWith(QLatin1String("list 2"))) << question.toStdString();
}

TEST_F(RemovalsTest, AdditionsAndPartNumbersToRemove) {
  insertCard();
  for (const char* file :
       {"map/qmapprom.img", "voice/de.vpm", "voice/old_de.vpm", "3d/extra.img", "legacy/a.img", "legacy/b.img"})
    put(QString::fromLatin1(file));
  putOnCard(QStringLiteral("voice/voice.vpm"));
  const QList<DataTypeContainer> types = {prom(),
                                          container("Voice", {[] {
                                                      auto e = entry("voice", "voice", "vpm", kTransferDirectionInput);
                                                      e.setSdFilePath(QStringLiteral("voice"));
                                                      return e;
                                                    }()}),
                                          container("ThreeD", {entry("3d", "", "img", kTransferDirectionInput)})};
  const QList<UpdateFile> files = {
      updateFile("010-A", "map", "qmapprom.img", 1, 1), updateFile("010-VOICE", "voice", "old_de.vpm", 1, 0),
      updateFile("010-LEGACY", "legacy", "a.img", 1, 0), updateFile("010-LEGACY", "legacy", "b.img", 1, 0),
      updateFile("010-REINSTALL", "voice", "de.vpm", 1, 0)};
  const auto device = deviceWith(types, files);
  const QByteArray additions = R"(,"IsRecommended":true,"AdditionalContent":[
      {"PartNumber":"010-VOICE","ContentType":"Voice","Urls":[{"Type":1,"Url":"de.vpm"}]},
      {"PartNumber":"010-THREED","ContentType":"ThreeD","Urls":[{"Type":1,"Url":"extra.bin"}]},
      {"PartNumber":"010-REINSTALL","ContentType":"Voice","IsReinstallOnly":true,"Urls":[{"Type":1,"Url":"x.vpm"}]}])";
  const QByteArray removing = R"("FilesToRemove":[{"Identifier":"010-LEGACY"},{"Identifier":"010-REINSTALL"}])";
  // A new install leaves a reinstall-only addition out and keeps the device's files of its part;
  // the other additions' files go where they lie (the card first), with the part numbers' files.
  EXPECT_EQ(removals(update(additions, removing), device),
            (QStringList{"(Internal) : map/qmapprom.img", "(Internal) : voice/old_de.vpm", "(SD) : voice/voice.vpm",
                         "(Internal) : 3d/extra.img", "(Internal) : legacy/a.img", "(Internal) : legacy/b.img"}));
  // A reinstall takes the reinstall-only addition's files too.
  MutableMapUpdateEx reinstall = update(additions, removing).mutableCopy();
  reinstall.setIsReinstall(true);
  EXPECT_EQ(removals(reinstall, device),
            (QStringList{"(Internal) : map/qmapprom.img", "(Internal) : voice/old_de.vpm", "(SD) : voice/voice.vpm",
                         "(Internal) : 3d/extra.img", "(Internal) : voice/de.vpm", "(Internal) : legacy/a.img",
                         "(Internal) : legacy/b.img"}));
}

TEST_F(RemovalsTest, TheNumbered3DMapAndTheSupplementaryMap) {
  for (const char* file : {"map/qmapprom1.img", "map/QMAP3D.img", "3d/qmap3d.img"}) put(QString::fromLatin1(file));
  const DataTypeContainer threeD =
      container("PreProgrammed3DMaps", {entry("3d", "qmap3d", "img", kTransferDirectionInput)});
  const QByteArray additions = R"(,"AdditionalContent":[{"PartNumber":"010-3D","ContentType":"PreProgrammed3DMaps",
      "Urls":[{"Type":1,"Url":"qmap3d.img"}]}])";
  const QByteArray removing = R"("FilesToRemove":[{"Identifier":"010-MAP3D"}])";
  const QList<UpdateFile> files = {updateFile("010-A", "map", "qmapprom1.img", 1, 1),
                                   updateFile("010-MAP3D", "map", "QMAP3D.img", 1, 1)};
  // Beside the first preprogrammed map the 3D map files are the numbered ones, in their folders.
  EXPECT_EQ(
      removals(update(additions, removing), deviceWith({prom(), threeD}, files)),
      (QStringList{"(Internal) : map/qmapprom1.img", "(Internal) : 3d/qmap3d1.img", "(Internal) : map/qmap3d1.img"}));
  // Beside another map they stay as they are.
  put(QStringLiteral("map/qmapprom.img"));
  EXPECT_EQ(
      removals(update(additions, removing),
               deviceWith({prom(), threeD}, {updateFile("010-A", "map", "qmapprom.img", 1, 1),
                                             updateFile("010-MAP3D", "map", "QMAP3D.img", 1, 1)})),
      (QStringList{"(Internal) : map/qmapprom.img", "(Internal) : 3d/qmap3d.img", "(Internal) : map/QMAP3D.img"}));

  // Without preprogrammed map files the supplementary map goes (listed whether or not it is there).
  EXPECT_EQ(removals(update(), deviceWith({prom()}, {})),
            (QStringList{"(Internal) : map/qmapprom.img", "(Internal) : map/qmapsupp.img"}));
  // And with map files none of which is found on the device.
  EXPECT_EQ(removals(update(), deviceWith({prom()}, {updateFile("010-A", "map", "missing.img", 1, 1),
                                                     updateFile("010-B", "map", "qmapprom2.img", 1, 1)})),
            QStringList{"(Internal) : map/qmapsupp.img"});
}

TEST_F(RemovalsTest, PathsLeadingOutOfTheStorageAreLeftOut) {
  ostrel::test::writeFile(root + QStringLiteral("/../outside.img"), "outside");
  put(QStringLiteral("map/qmapprom.img"));
  const auto device = deviceWith(
      {prom()}, {updateFile("010-A", "map", "qmapprom.img", 1, 1), updateFile("010-OUT", "..", "outside.img", 1, 1),
                 updateFile("010-OUT", "map\\..\\..", "outside.img", 1, 1)});
  EXPECT_EQ(removals(update({}, R"("FilesToRemove":[{"Identifier":"010-OUT"}])"), device),
            QStringList{"(Internal) : map/qmapprom.img"});
}

TEST_F(RemovalsTest, TheLedgerCountsEachFileOnce) {
  insertCard();
  script->freeInternal = 1000;
  script->freeSD = 500;
  put(QStringLiteral("map/old.img"), 300);
  put(QStringLiteral("map/unreadable.img"), 50);
  putOnCard(QStringLiteral("map/old.img"), 70);
  const auto device = navigator();
  FreeSpaceLedger ledger(device, agents());
  EXPECT_EQ(ledger.internalFree(), 1000u);
  EXPECT_EQ(ledger.sdFree(), 500u);
  EXPECT_EQ(ledger.portableMediaFreeSpace(), 0u);  // not an automotive-OEM unit

  ledger.incrementAllForDeviceFile(std::nullopt);
  ledger.incrementAllForDeviceFile(DeviceFile(QStringLiteral("map/old.img"), kStorageLocationInternal));
  ledger.incrementAllForDeviceFile(DeviceFile(QStringLiteral("MAP/OLD.IMG"), kStorageLocationInternal));
  EXPECT_EQ(ledger.internalFree(), 1300u);
  ledger.incrementAllForDeviceFile(DeviceFile(QStringLiteral("map/old.img"), kStorageLocationSD));
  EXPECT_EQ(ledger.sdFree(), 570u);
  // A file that is not there adds nothing, and counts once it is.
  const DeviceFile later(QStringLiteral("map/later.img"), kStorageLocationInternal);
  ledger.incrementAllForDeviceFile(later);
  EXPECT_EQ(ledger.internalFree(), 1300u);
  put(QStringLiteral("map/later.img"), 20);
  ledger.incrementAllForDeviceFile(later);
  EXPECT_EQ(ledger.internalFree(), 1320u);
  // A size that cannot be read adds nothing; the file counts once it can be read.
  const DeviceFile unreadable(QStringLiteral("map/unreadable.img"), kStorageLocationInternal);
  {
    std::lock_guard lock(script->mutex);
    script->unreadable.insert(unreadable.path());
  }
  ledger.incrementAllForDeviceFile(unreadable);
  EXPECT_EQ(ledger.internalFree(), 1320u);
  EXPECT_FALSE(ledger.filesChecked().contains(unreadable));
  {
    std::lock_guard lock(script->mutex);
    script->unreadable.clear();
  }
  ledger.incrementAllForDeviceFile(unreadable);
  EXPECT_EQ(ledger.internalFree(), 1370u);
  EXPECT_EQ(ledger.filesChecked().size(), 4);

  // An automotive-OEM unit keeps the measured space as its portable-media space.
  FreeSpaceLedger oem(navigator(kMarketSegmentKenwood), agents());
  oem.incrementAllForDeviceFile(DeviceFile(QStringLiteral("map/old.img"), kStorageLocationInternal));
  EXPECT_EQ(oem.internalFree(), 1300u);
  EXPECT_EQ(oem.portableMediaFreeSpace(), 1000u);
  // Its internal space from its volumes: the first of the type with permission 1, else 0.
  const QList<AOEMVolume> oemVolumes = {
      AOEMVolume(4000, 3, AOEMVolume::kTypeInternal), AOEMVolume(9000, 1, AOEMVolume::kTypeCard),
      AOEMVolume(6000, 1, AOEMVolume::kTypeInternal), AOEMVolume(7000, 1, AOEMVolume::kTypeInternal)};
  oem.setAOEMFreeSpace(oemVolumes, 250, AOEMVolume::kTypeInternal);
  EXPECT_EQ(oem.internalFree(), 6250u);
  oem.setAOEMFreeSpace(oemVolumes, 250, AOEMVolume::kTypeDescriptionFile);
  EXPECT_EQ(oem.internalFree(), 0u);
}

}  // namespace
