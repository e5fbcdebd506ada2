// The storage projection of map contents on the sample navigator: the simulator's map update
// with and without a card, a write-protected card, the candidates to remove as updates and
// devices spell them, the folders never searched, paths that would leave the storage, the
// automotive-OEM units that remove nothing, where the map would go internally, and the failures.

#include "MapTestSupport.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/map/rules/Projection.h"

using namespace maptest;

namespace {

constexpr quint64 kFree = 50'000'000;

class ProjectionTest : public NavigatorFixture {
 protected:
  void SetUp() override {
    NavigatorFixture::SetUp();
    script->freeInternal = kFree;
  }
  std::optional<Projection> project(const MapUpdateEx& update, const XMLDevicePtr& device,
                                    const MapContentExPtr& content, Error* error = nullptr,
                                    const QList<FirmwareUpdate>& firmware = {}) {
    return Projection::projectMapUpdate(update, *device, agents(), content, firmware, error);
  }
};

FirmwareUpdate software(const QString& relativePath) {
  MutableFirmwareUpdate update(FirmwareUpdateKey(QStringLiteral("006-B3100-00"), QStringLiteral("520")));
  update.setRelativePath(relativePath);
  return update;
}

TEST_F(ProjectionTest, TheSimulatorsMapOnTheNavigatorWithACard) {
  insertCard();
  putOnCard(QStringLiteral("map/gmapprom.img"), 700);  // the install path is a candidate on the card too
  script->freeSD = 3'000'000'000;
  script->totalSD = 8'000'000'000;
  const auto device = navigator();
  const MapUpdateEx update = simulatorMapUpdate();
  const MapContentExPtr recommended = update.recommendedContentEx();
  ASSERT_TRUE(recommended);
  put(QStringLiteral("Dodoze/RemoteSW/GUPDATE.GCD"), 10);
  Error error(QStringLiteral("Old"), 1);
  const auto projection = project(update, device, recommended, &error,
                                  {software(QStringLiteral("Dodoze/RemoteSW/GUPDATE.GCD")),
                                   software(QStringLiteral("Dodoze/RemoteSW/MISSING.GCD"))});
  ASSERT_TRUE(projection) << error.localizedDescription().toStdString();
  EXPECT_TRUE(error.domain().isEmpty());  // written on success too

  EXPECT_EQ(projection->mapContent(), recommended);
  EXPECT_EQ(projection->sizeOfMapImage(), 1024u);
  EXPECT_EQ(projection->totalSizeOfMapContent(), 1024u + 32768u);
  EXPECT_EQ(projection->sizeOfMapAdditions(), 32768u);  // the padding counts with the additions
  EXPECT_EQ(projection->removableInternalFiles(), QStringList{"map/gmapprom.img"});
  EXPECT_EQ(projection->sizeOfRemovableInternalFiles(), quint64(sample_navigator::kMapFileSize));
  EXPECT_EQ(projection->removableSdFiles(), QStringList{"map/gmapprom.img"});
  EXPECT_EQ(projection->sizeOfRemovableSdFiles(), 700u);
  EXPECT_EQ(projection->internalFree(), kFree);
  EXPECT_TRUE(projection->isSdPresent());
  EXPECT_EQ(projection->sdFree(), 3'000'000'000u);
  EXPECT_EQ(projection->sdTotalSpace(), 8'000'000'000u);
  EXPECT_EQ(projection->totalSdSize(), 8'000'000'000u);
  EXPECT_EQ(projection->minSdCapacity(), 0u);
  // 32 000 000 000 is no power of two: 32 GiB and 1 % more.
  EXPECT_EQ(projection->maxSdCapacity(), 34703335424u);
  EXPECT_FALSE(projection->hasInstalledToSdPreviously());
  EXPECT_EQ(projection->primaryLocale(), QStringLiteral("en"));
  EXPECT_EQ(projection->secondaryLocales(), QSet<QString>{"de"});
  ASSERT_EQ(projection->existingFirmwareUpdates().size(), 1);
  EXPECT_EQ(projection->existingFirmwareUpdates().first().relativePath(),
            QStringLiteral("Dodoze/RemoteSW/GUPDATE.GCD"));
  ASSERT_TRUE(projection->internalMapDataType());
  EXPECT_EQ(projection->internalMapDataType()->fileBase(), QStringLiteral("gmapprom"));
  EXPECT_EQ(projection->internalMapFileName(), QStringLiteral("gmapprom.img"));

  // A card an earlier install wrote to.
  putOnCard(kSdMapInstallFlagFile, 1);
  EXPECT_TRUE(project(update, device, recommended)->hasInstalledToSdPreviously());
  // A write-protected card is measured like any other.
  script->sdWritable = false;
  const auto writeProtected = project(update, device, recommended);
  ASSERT_TRUE(writeProtected);
  EXPECT_TRUE(writeProtected->isSdPresent());
  EXPECT_EQ(writeProtected->sdFree(), 3'000'000'000u);
  EXPECT_EQ(writeProtected->removableSdFiles(), QStringList{"map/gmapprom.img"});
}

TEST_F(ProjectionTest, WithoutACardNothingOnACardCounts) {
  const auto device = navigator();
  const MapUpdateEx update = simulatorMapUpdate();
  const auto projection = project(update, device, update.recommendedContentEx());
  ASSERT_TRUE(projection);
  EXPECT_FALSE(projection->isSdPresent());
  EXPECT_EQ(projection->sdTotalSpace(), 0u);
  EXPECT_EQ(projection->sdFree(), 0u);
  EXPECT_EQ(projection->totalSdSize(), 0u);
  EXPECT_TRUE(projection->removableSdFiles().isEmpty());
  EXPECT_EQ(projection->sizeOfRemovableSdFiles(), 0u);
  EXPECT_FALSE(projection->hasInstalledToSdPreviously());
  for (const QString& question : asked())
    EXPECT_FALSE(question.startsWith(QLatin1String("size 2"))) << question.toStdString();
}

TEST_F(ProjectionTest, CandidatesAsUpdatesAndDevicesSpellThem) {
  insertCard();
  // Lower-case folders, as the standard form asks for them.
  for (const char* file : {"poi/old.gpi", "poi/sub/old.gpi", "poi/sub/help/old.gpi", "poi/Diag/deep/old.gpi",
                           "poi/sub/EULA/old.gpi", "poi/lex_pkg/old.gpi", "system/old.gpi", "map/legacy.img",
                           "voice/asr/asr_en.img", "map/temp/t1.tmp", "map/temp/other.bin"})
    put(QString::fromLatin1(file), 10);
  putOnCard(QStringLiteral(".system/old.gpi"), 5);
  putOnCard(QStringLiteral("voice/asr/asr_en.img"), 7);
  ostrel::test::writeFile(root + QStringLiteral("/../outside.gpi"), "outside");

  MutableMapUpdateEx update = mapUpdate(R"("FilesToRemove":[{"Identifier":"OLD.GPI","IsFileName":true},
      {"Identifier":"010-LEGACY","IsFileName":false}],
      "AvailableContents":[{"PartNumber":"010-D1234-01","ContentType":"PreProgrammedMaps",
        "PartNumberToReplace":"010-D1234-90","Urls":[{"Type":1,"Url":"gmapprom.img","Size":4096}],
        "AdditionalContent":[{"PartNumber":"010-ASR","ContentType":"ASR2","Urls":[{"Type":1,"Url":"asr_en.img","Size":9}]}]}])")
                                  .mutableCopy();
  // Names a planner may meet on a changed update or a device's description: leading out of the
  // storage, they are never listed.
  update.setFilesToRemove({QStringLiteral("OLD.GPI"), QStringLiteral("../../outside.gpi")});
  const auto device = deviceWith(
      {devmgrtest::container("PreProgrammedMaps",
                             {devmgrtest::entry("map", "gmapprom", "img", kTransferDirectionInput)}),
       devmgrtest::container("ASR2", {[] {
                               auto e = devmgrtest::entry("voice/asr", "", "img", kTransferDirectionInput);
                               e.setSdFilePath(QStringLiteral("Voice\\ASR"));
                               return e;
                             }()}),
       devmgrtest::container("UpdateTempFiles", {devmgrtest::entry("map/temp", "t", "tmp", kTransferDirectionInput)})},
      {devmgrtest::updateFile("010-D1234-90", "map", "gmapprom.img", 2025, 10),
       devmgrtest::updateFile("010-LEGACY", "MAP", "Legacy.IMG", 1, 0),
       devmgrtest::updateFile("010-LEGACY", "..", "outside.gpi", 1, 0)});
  const auto projection = project(update, device, update.contentsEx().first());
  ASSERT_TRUE(projection);
  // Upper case and backslashes come to the standard form; HELP, DIAG, EULA and LEX_PKG (any
  // case) are never searched, at any depth; the temporary files match their data type's name.
  EXPECT_EQ(projection->removableInternalFiles(),
            (QStringList{"map/gmapprom.img", "map/legacy.img", "map/temp/t1.tmp", "poi/old.gpi", "poi/sub/old.gpi",
                         "system/old.gpi", "voice/asr/asr_en.img"}));
  EXPECT_EQ(projection->sizeOfRemovableInternalFiles(), quint64(sample_navigator::kMapFileSize) + 6 * 10);
  EXPECT_EQ(projection->removableSdFiles(), (QStringList{".system/old.gpi", "voice/asr/asr_en.img"}));
  EXPECT_EQ(projection->sizeOfRemovableSdFiles(), 12u);
  for (const QString& question : asked())
    EXPECT_FALSE(question.contains(QLatin1String(".."))) << question.toStdString();
}

TEST_F(ProjectionTest, AutomotiveUnitsWithTheirMapInsideRemoveNothing) {
  put(QStringLiteral("poi/old.gpi"), 10);
  const MapUpdateEx update =
      mapUpdate(R"("FilesToRemove":[{"Identifier":"old.gpi","IsFileName":true}],"AvailableContents":[
      {"PartNumber":"010-D1234-01","ContentType":"PreProgrammedMaps","PartNumberToReplace":"010-D1234-90",
       "Urls":[{"Type":1,"Url":"gmapprom.img","Size":4096}]}])");
  struct Row {
    const char* name;
    qint32 segment;
    qint32 mapStorage;
    qsizetype removable;
  };
  const QList<Row> rows = {
      {"an automotive-OEM unit with its map inside", kMarketSegmentKenwood, kMapStorageInternal, 0},
      {"one with removable media", kMarketSegmentKenwood, kMapStorageRemovableMedia, 2},
      {"a navigator", kMarketSegmentAutomotive, kMapStorageInternal, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto device = navigator(row.segment);
    device->setMapStorageLocation(row.mapStorage);
    const auto potential =
        Projection::getPotentialFilesToRemove(*device, agents(), update, *update.contentsEx().first());
    ASSERT_TRUE(potential);
    EXPECT_EQ(potential->internal.has_value(), row.removable > 0);
    const auto projection = project(update, device, update.contentsEx().first());
    ASSERT_TRUE(projection);
    EXPECT_EQ(projection->removableInternalFiles().size(), row.removable);
    EXPECT_EQ(projection->sizeOfRemovableInternalFiles() == 0, row.removable == 0);
  }
}

TEST_F(ProjectionTest, WhereTheMapGoesInternally) {
  const QString kPromType = QStringLiteral("PreProgrammedMaps");
  const auto prom = [](const char* base) { return devmgrtest::entry("map", base, "img", kTransferDirectionInput); };
  struct Row {
    const char* name;
    QList<DataTypeContainer> types;
    QList<UpdateFile> files;
    const char* contentType;
    const char* replaced;
    const char* base;  // null: no internal place
    const char* fileName;
  };
  const QList<Row> rows = {
      {"a numbered map file matches its data type",
       {devmgrtest::container(kPromType, {prom("qmapprom")})},
       {devmgrtest::updateFile("OLD", "map", "QMAPPROM1.img", 1, 1)},
       "PreProgrammedMaps",
       "OLD",
       "qmapprom",
       "qmapprom1.img"},
      {"the name without a digit matches too",
       {devmgrtest::container(kPromType, {prom("qmapprom")})},
       {devmgrtest::updateFile("OLD", "map", "qmapprom.img", 1, 1)},
       "preprogrammedmaps",
       "OLD",
       "qmapprom",
       "qmapprom.img"},
      {"another name, one data type and one map file: the data type's own name",
       {devmgrtest::container(kPromType, {prom("qmapprom")})},
       {devmgrtest::updateFile("OLD", "map", "world.img", 1, 1)},
       "PreProgrammedMaps",
       "OLD",
       "qmapprom",
       "qmapprom.img"},
      {"another name and two data types",
       {devmgrtest::container(kPromType, {prom("qmapprom")}),
        devmgrtest::container("PreProgrammedMaps2", {prom("qmapsec")})},
       {devmgrtest::updateFile("OLD", "map", "world.img", 1, 1)},
       "PreProgrammedMaps",
       "OLD",
       nullptr,
       nullptr},
      {"the second of two data types",
       {devmgrtest::container(kPromType, {prom("qmapprom")}),
        devmgrtest::container("PreProgrammedMaps2", {prom("qmapsec")})},
       {devmgrtest::updateFile("OLD", "map", "qmapsec2.img", 1, 1)},
       "PreProgrammedMaps",
       "OLD",
       "qmapsec",
       "qmapsec2.img"},
      {"another content type: its writable data type (any case)",
       {devmgrtest::container("NMaps", {devmgrtest::entry("map/extra", "", "img", kTransferDirectionInput)})},
       {devmgrtest::updateFile("OLD", "map/extra", "region.img", 1, 1)},
       "nmaps",
       "OLD",
       "",
       "region.img"},
      {"a new map of another content type: the name of its file, in the data type's folder",
       {devmgrtest::container("NMaps", {devmgrtest::entry("map", "", "img", kTransferDirectionInput)})},
       {},
       "NMaps",
       "",
       "",
       "new.img"},
      {"a new map of a data type with a base name: that name",
       {devmgrtest::container("SupplementalMaps1",
                              {devmgrtest::entry("map", "gmapsupp1", "img", kTransferDirectionInput)})},
       {},
       "SupplementalMaps1",
       "",
       "gmapsupp1",
       "gmapsupp1.img"},
      {"a content type the device lacks",
       {devmgrtest::container(kPromType, {prom("qmapprom")})},
       {devmgrtest::updateFile("OLD", "map", "region.img", 1, 1)},
       "Voices",
       "OLD",
       nullptr,
       nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const MapUpdateEx update = mapUpdate(QByteArray(R"("AvailableContents":[{"PartNumber":"NEW","ContentType":")") +
                                         row.contentType + R"(","PartNumberToReplace":")" + row.replaced +
                                         R"(","Urls":[{"Type":1,"Url":"new.img","Size":10}]}])");
    const auto projection = project(update, deviceWith(row.types, row.files), update.contentsEx().first());
    ASSERT_TRUE(projection);
    EXPECT_EQ(projection->internalMapDataType().has_value(), row.base != nullptr);
    if (!row.base) {
      EXPECT_TRUE(projection->internalMapFileName().isEmpty());
      continue;
    }
    EXPECT_EQ(projection->internalMapDataType()->fileBase(), QString::fromLatin1(row.base));
    EXPECT_EQ(projection->internalMapFileName(), QString::fromLatin1(row.fileName));
  }
}

TEST_F(ProjectionTest, FailuresNameTheirCause) {
  const auto device = navigator();
  // No install path: kVastelNoInstallPathError before anything is asked of the device.
  const MapUpdateEx homeless = mapUpdate(R"("AvailableContents":[{"PartNumber":"X","ContentType":"SafetyCameras",
      "Urls":[{"Type":1,"Url":"x.img"}]}])");
  Error error;
  EXPECT_FALSE(project(homeless, device, homeless.contentsEx().first(), &error));
  EXPECT_TRUE(error.is(QString::fromLatin1(kVastelErrorDomain), kVastelNoInstallPathError));
  EXPECT_EQ(error.localizedDescription(), QStringLiteral("Could not determine where to install the map."));
  EXPECT_TRUE(asked().isEmpty()) << asked().join(QStringLiteral(", ")).toStdString();

  // A size that cannot be read, and a free space that cannot be read, fail with the device's error.
  const MapUpdateEx update = simulatorMapUpdate();
  {
    std::lock_guard lock(script->mutex);
    script->unreadable.insert(QStringLiteral("map/gmapprom.img"));
  }
  error = Error();
  EXPECT_FALSE(project(update, device, update.recommendedContentEx(), &error));
  EXPECT_TRUE(error.is(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorNotConnected));
  {
    std::lock_guard lock(script->mutex);
    script->unreadable.clear();
    script->freeInternal.reset();
  }
  // Another mount point (no agent of its own here): no folder and no free space.
  const auto gone = deviceWith({}, {devmgrtest::updateFile("010-D1234-90", "map", "gmapprom.img", 1, 1)});
  gone->setMountPoint(mountPoint->disconnectedRepresentation());
  error = Error();
  EXPECT_FALSE(project(update, gone, update.recommendedContentEx(), &error));
  EXPECT_TRUE(error.is(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorNotConnected));
}

TEST(SampleNavigator, CommittedFolderIsWhatTheWriterProduces) {
  QTemporaryDir written;
  ASSERT_TRUE(sample_navigator::writeDeviceFolder(written.path()));
  const QString committed = sample_navigator::sourceFolder(ostrel::test::sourceDir());
  for (const QString& file :
       {QStringLiteral("Dodoze/DodozeDevice.xml"), sample_navigator::kMapPath, sample_navigator::kLanguagePackList}) {
    SCOPED_TRACE(file.toStdString());
    EXPECT_FALSE(ostrel::test::readFile(committed + QLatin1Char('/') + file).isEmpty());
    EXPECT_EQ(ostrel::test::readFile(committed + QLatin1Char('/') + file),
              ostrel::test::readFile(written.path() + QLatin1Char('/') + file));
  }
}

}  // namespace
