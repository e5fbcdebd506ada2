// Language packs: the device's list file (its text form, reading, adding to it), and the
// operation on a folder volume with the simulator: files reach the storage their download id
// names and the data-type folder of their content, headers are stripped, the locale joins the
// list, and a failed download leaves no download folder.

#include "service/pellamService/operations/firmware/tests/FirmwareTestSupport.h"
#include "service/pellamService/operations/languagepacks/LanguagePackOperation.h"
#include "service/pellamService/tests/OperationTestSupport.h"
#include "service/pellamService/updates/languagepacks/LanguagePackDeviceHelper.h"
#include "service/pellamService/updates/map/MutableMapUpdateEx.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace fwtest;
using namespace ostrel::test;

namespace {

const QString kList = QString::fromLatin1(LanguagePackDeviceHelper::kListPath);

TEST(LanguagePackFileText, PrimaryColonAndSecondaries) {
  struct Case {
    const char* text;
    const char* primary;
    QSet<QString> secondaries;
  };
  const QList<Case> cases{
      {"aa_AA:", "aa_AA", {}},
      {":bb_BB", "", {QStringLiteral("bb_BB")}},
      {"aa_AA:bb_BB,cc_CC", "aa_AA", {QStringLiteral("bb_BB"), QStringLiteral("cc_CC")}},
      {"dd_DD", "dd_DD", {}},
  };
  for (const Case& c : cases) {
    const LanguagePackFile file = LanguagePackFile::parse(QString::fromLatin1(c.text));
    EXPECT_EQ(file.primaryLocale, QString::fromLatin1(c.primary)) << c.text;
    EXPECT_EQ(file.secondaryLocales, c.secondaries) << c.text;
  }
  EXPECT_EQ((LanguagePackFile{QStringLiteral("xx_XX"), {QStringLiteral("zz_ZZ"), QStringLiteral("yy_YY")}}).text(),
            QStringLiteral("xx_XX:yy_YY,zz_ZZ"));
}

class LanguagePackTest : public OperationTest, public FolderVolume {
 protected:
  void SetUp() override {
    OperationTest::SetUp();
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(files.isValid());
    simulator = std::make_unique<Simulator>(files.path());
    services.agents = io->agents();
    services.cacheRoot = files.path() + QStringLiteral("/cache");
    DataTypeContainer asr(QStringLiteral("ASR"));
    asr.setFiles(
        {devmgrtest::entry(QStringLiteral("Voice/ASR"), QString(), QStringLiteral("asr"), kTransferDirectionInput)});
    ValueDeviceReader reader = valueReader({asr});
    reader.updatesToInstallLocations = QMap<QString, QString>{{QStringLiteral("D-SD"), QStringLiteral("SD")},
                                                              {QStringLiteral("D-MEDIA"), QStringLiteral("Media")}};
    device = readerDevice(reader, mountPoint());
  }
  // A software part served by the simulator (with a software header), for a download id.
  MutableFirmwareUpdate part(const QString& name, const QByteArray& payload, const QString& downloadId = QString()) {
    const QByteArray bytes = regionFile(payload);
    writeFile(files.path() + QStringLiteral("/lp/") + name, bytes);
    MutableFirmwareUpdate u =
        firmwareUpdate(simulator->url(QStringLiteral("/files/lp/") + name), bytes, QStringLiteral("006-D") + name,
                       QStringLiteral("100"), QStringLiteral("Voice/") + name);
    u.setDownloadID(downloadId);
    u.setIsPrimaryFirmware(false);
    return u;
  }
  // A speech-recognition file of a map update whose downloads come from the simulator.
  void addContent(MutableLanguagePackUpdate& pack, const QByteArray& bytes) {
    writeFile(files.path() + QStringLiteral("/lp/maps/speech.asr"), bytes);
    const auto content = AdditionalContentEx::fromJson(QJsonObject{
        {"PartNumber", "010-ASR"},
        {"ContentType", "ASR"},
        {"Urls",
         QJsonArray{QJsonObject{
             {"Type", 1},
             {"Url", "lp/maps/speech.asr"},
             {"Size", bytes.size()},
             {"Md5", QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex())}}}}});
    ASSERT_NE(content, nullptr);
    MutableMapUpdateEx update;
    update.setUpdateKey(MapUpdateKey::deviceKey(QStringLiteral("NA"), 2026, 1));
    update.setForegroundDownloadHost(simulator->url(QStringLiteral("/files/")));
    pack.addMapUpdateAdditionalContent(*content, std::make_shared<const MapUpdateEx>(update));
  }
  std::shared_ptr<LanguagePackOperation> run(const MutableLanguagePackUpdate& pack) {
    auto op = std::make_shared<LanguagePackOperation>(pack, device, services);
    EXPECT_TRUE(runAlone(op));
    return op;
  }

  QTemporaryDir files;
  std::unique_ptr<Simulator> simulator;
  FirmwareServices services;
  XMLDevicePtr device;
};

}  // namespace

TEST_F(LanguagePackTest, TheListFileIsAddedToAndReadBack) {
  EXPECT_FALSE(LanguagePackDeviceHelper::languagePackLocales(*device, *io->agents()(device->mountPoint())));
  ASSERT_TRUE(
      LanguagePackDeviceHelper::addLanguagePack(*device, *io->agents()(device->mountPoint()), QStringLiteral("cc_CC")));
  EXPECT_EQ(readFile(volume + QLatin1Char('/') + kList), QByteArray(":cc_CC"));
  // With an empty primary the secondaries still count.
  EXPECT_EQ(LanguagePackDeviceHelper::languagePackLocales(*device, *io->agents()(device->mountPoint())),
            QSet<QString>{QStringLiteral("cc_CC")});

  writeFile(volume + QLatin1Char('/') + kList, "aa_AA:bb_BB");
  ASSERT_TRUE(
      LanguagePackDeviceHelper::addLanguagePack(*device, *io->agents()(device->mountPoint()), QStringLiteral("dd_DD")));
  EXPECT_EQ(LanguagePackDeviceHelper::primaryLocale(*device, *io->agents()(device->mountPoint())),
            QStringLiteral("aa_AA"));
  EXPECT_EQ(LanguagePackDeviceHelper::secondaryLocales(*device, *io->agents()(device->mountPoint())),
            (QSet<QString>{QStringLiteral("bb_BB"), QStringLiteral("dd_DD")}));
  ASSERT_TRUE(
      LanguagePackDeviceHelper::setLanguagePack(*device, *io->agents()(device->mountPoint()), QStringLiteral("ee_EE")));
  EXPECT_EQ(readFile(volume + QLatin1Char('/') + kList), QByteArray("ee_EE:"));
  LanguagePackDeviceHelper::clearLanguagePacks(*device, *io->agents()(device->mountPoint()));
  EXPECT_FALSE(exists(kList));
}

TEST_F(LanguagePackTest, FilesGoWhereTheirDownloadIdSays) {
  io->acceptWithoutFacade = true;
  MutableLanguagePackUpdate pack(QStringLiteral("de_DE"));
  pack.addFirmwareUpdate(part(QStringLiteral("sd.bin"), "sd", QStringLiteral("D-SD")));
  pack.addFirmwareUpdate(part(QStringLiteral("media.bin"), "media", QStringLiteral("D-MEDIA")));
  pack.addFirmwareUpdate(part(QStringLiteral("plain.bin"), "plain", QStringLiteral("D-OTHER")));
  addContent(pack, "speech");
  const auto op = run(pack);
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded)
      << failureOf(*op).value_or(Error()).localizedDescription().toStdString();
  QHash<QString, quint64> where;
  for (const TransferObject& t : io->transferList()) where.insert(t.destinationPath(), t.location());
  EXPECT_EQ(where.value(QStringLiteral("Voice/sd.bin")), kStorageLocationSD);
  EXPECT_EQ(where.value(QStringLiteral("Voice/media.bin")), kStorageLocationMediaStorage);
  EXPECT_EQ(where.value(QStringLiteral("Voice/plain.bin")), kStorageLocationInternal);
  EXPECT_EQ(where.value(QStringLiteral("Voice/ASR/speech.asr")), kStorageLocationInternal);
  EXPECT_TRUE(where.contains(kList));
}

TEST_F(LanguagePackTest, InstallsStrippedPartsAndContentAndRecordsTheLocale) {
  MutableLanguagePackUpdate pack(QStringLiteral("fr_FR"));
  EXPECT_TRUE(pack.hasASRContent() == false);
  pack.addFirmwareUpdate(part(QStringLiteral("voice.vpm"), "bonjour"));
  addContent(pack, "speech data");
  EXPECT_TRUE(pack.hasASRContent());
  const auto op = run(pack);
  EXPECT_EQ(op->token().identifier(), QStringLiteral("LanguagePack-fr_FR-3912345678"));
  EXPECT_EQ(op->token().operationType(), kOperationTypeLanguagePack);
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded)
      << failureOf(*op).value_or(Error()).localizedDescription().toStdString();
  EXPECT_EQ(readFile(volume + QStringLiteral("/Voice/voice.vpm")), QByteArray("bonjour"));
  EXPECT_EQ(readFile(volume + QStringLiteral("/Voice/ASR/speech.asr")), QByteArray("speech data"));
  EXPECT_EQ(readFile(volume + QLatin1Char('/') + kList), QByteArray(":fr_FR"));
  EXPECT_TRUE(QFileInfo::exists(op->cachePath()));  // a successful run keeps its downloads
}

TEST_F(LanguagePackTest, AFailedDownloadOrNothingToInstallLeavesNoDownloadFolder) {
  MutableLanguagePackUpdate broken(QStringLiteral("it_IT"));
  MutableFirmwareUpdate missing = part(QStringLiteral("gone.vpm"), "x");
  missing.setURL(simulator->url(QStringLiteral("/files/lp/missing.vpm")));
  broken.addFirmwareUpdate(missing);
  auto op = run(broken);
  EXPECT_EQ(op->progress().phase(), kPhaseFailed);
  EXPECT_FALSE(QFileInfo::exists(op->cachePath()));
  EXPECT_FALSE(exists(kList));

  op = run(MutableLanguagePackUpdate(QStringLiteral("es_ES")));
  EXPECT_EQ(op->progress().phase(), kPhaseFailed);
  EXPECT_FALSE(failureOf(*op));
  EXPECT_FALSE(QFileInfo::exists(op->cachePath()));
}

TEST_F(LanguagePackTest, AServerNameThatLeadsOutOfItsFolderIsRefused) {
  MutableLanguagePackUpdate pack(QStringLiteral("nl_NL"));
  MutableFirmwareUpdate escaping = part(QStringLiteral("evil.vpm"), "x");
  escaping.setRelativePath(QStringLiteral("../../evil.vpm"));
  pack.addFirmwareUpdate(escaping);
  const auto op = run(pack);
  EXPECT_EQ(op->progress().phase(), kPhaseFailed);
  EXPECT_TRUE(io->transferList().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/evil.vpm")));
}
