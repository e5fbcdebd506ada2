// The settings FIT files of a device: the reader's table (only 1 is true, missing fields,
// duplicates, other messages, what the device supports), the writer's bytes and rules, and the
// read and write operations on a copy of the sample bike light (input file before output file,
// the merge, the failures, a cancel while the child reads).

#include "fit/Encode.h"
#include "fit/Fit.h"
#include "fit/Mesg.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/settings/FitSettingsGenerator.h"
#include "service/pellamService/operations/settings/FitSettingsOperations.h"
#include "service/pellamService/operations/settings/FitSettingsParser.h"
#include "service/pellamService/operations/tests/support/DeviceFilesFixture.h"
#include "tools/devices/SampleDevice.h"

#include <QDir>
#include <QFile>

using namespace devicefiles;

namespace {

using Pairs = QList<std::pair<qint32, bool>>;

Pairs pairsOf(const QList<FitSetting>& settings) {
  Pairs out;
  for (const FitSetting& s : settings) out.append({s.type, s.value});
  return out;
}

QList<DeviceFitSetting> supporting(std::initializer_list<qint32> types) {
  QList<DeviceFitSetting> out;
  for (const qint32 type : types) out.append(DeviceFitSetting(type, 0, 0));
  return out;
}

fit::Mesg settingsMesg(quint16 number, std::initializer_list<std::pair<quint8, quint8>> fields) {
  fit::Mesg mesg(number);
  for (const auto& [field, value] : fields) mesg.SetFieldENUMValue(field, value);
  return mesg;
}

QByteArray fitFile(const std::vector<fit::Mesg>& messages) {
  fit::Mesg fileId(quint16(0));
  fileId.SetFieldENUMValue(0, 2);
  std::vector<fit::Mesg> all{fileId};
  all.insert(all.end(), messages.begin(), messages.end());
  return sample_device::encodeFit(all);
}

std::optional<QList<FitSetting>> parse(const QByteArray& file, const QList<DeviceFitSetting>& supported,
                                       bool includeUnsupported, Error* error = nullptr) {
  FitSettingsParser parser(file, supported, includeUnsupported);
  Error ignored;
  if (!parser.parse(error ? error : &ignored)) return std::nullopt;
  return parser.settings();
}

QByteArray withCrc(QByteArray bytes) {
  quint16 crc = 0;
  for (const char c : std::as_const(bytes)) crc = fit::CRC::Get16(crc, quint8(c));
  bytes.append(char(crc & 0xFF));
  bytes.append(char(crc >> 8));
  return bytes;
}

SettingsFilesDevice lightWith(const QStringList& settingsTypes) {
  SettingsFilesDevice device;
  device.unitID = 3912345691u;
  device.manufacturerID = 1;
  device.product = 3170;
  for (const QString& name : settingsTypes) {
    device.supportedSettings.insert(name, supporting({1, 2}));
    DataTypeContainer type(name);
    type.setFiles({fileType(QStringLiteral("Config"), QStringLiteral("Settings"), QStringLiteral("fit"), 2),
                   fileType(QStringLiteral("Out"), QStringLiteral("Settings"), QStringLiteral("fit"), 3)});
    device.dataTypes.insert(name, type);
  }
  return device;
}

const QString kKept = QStringLiteral("Dodoze/Settings/Settings.fit");
const QString kWritten = QStringLiteral("Dodoze/NewFiles/Settings.fit");

}  // namespace

TEST(FitSettingsParserTest, OnlyOneIsTrueAndAMissingFieldReadsFalse) {
  const QByteArray file = fitFile(
      {settingsMesg(180, {{2, 1}}), settingsMesg(179, {{0, 2}, {1, 255}}), settingsMesg(181, {{0, 1}, {3, 1}})});
  const auto settings = parse(file, supporting({1, 2, 3, 4, 5, 6, 7, 8, 11}), false);
  ASSERT_TRUE(settings);
  EXPECT_EQ(
      pairsOf(*settings),
      (Pairs{
          {3, false}, {4, false}, {5, true}, {6, false}, {7, false}, {1, false}, {2, false}, {8, true}, {11, true}}));
}

TEST(FitSettingsParserTest, WhatIsReportedDependsOnWhatTheDeviceSupports) {
  const QByteArray file = fitFile({settingsMesg(179, {{0, 1}, {1, 0}}), settingsMesg(179, {{0, 0}, {1, 1}}),
                                   settingsMesg(20, {{0, 1}}), settingsMesg(181, {{1, 1}})});
  struct Case {
    QList<DeviceFitSetting> supported;
    bool includeUnsupported;
    Pairs expected;
  };
  const Case cases[] = {
      {{}, false, {}},
      {supporting({2, 10}), false, {{2, false}, {2, true}, {10, false}}},
      {{}, true, {{1, true}, {2, false}, {1, false}, {2, true}, {8, false}, {9, true}, {10, false}, {11, false}}},
  };
  for (const Case& c : cases) {
    const auto settings = parse(file, c.supported, c.includeUnsupported);
    ASSERT_TRUE(settings);
    EXPECT_EQ(pairsOf(*settings), c.expected);
  }
}

TEST(FitSettingsParserTest, ABrokenFileIsRefused) {
  QByteArray badCrc = fitFile({settingsMesg(179, {{0, 1}})});
  badCrc[badCrc.size() - 1] = char(badCrc[badCrc.size() - 1] ^ 0x5A);
  Error error;
  EXPECT_FALSE(parse(badCrc, {}, true, &error));
  EXPECT_TRUE(error.domain().isEmpty());
  EXPECT_FALSE(parse(QByteArray("not a FIT file at all"), {}, true, &error));
  EXPECT_FALSE(parse(fitFile({}).left(20), {}, true, &error));
  EXPECT_FALSE(parse(QByteArray(), {}, true, &error));
}

TEST(FitSettingsGeneratorTest, TheFileHoldsTheFileIdAndTheListedFieldsOnly) {
  const auto files = FitSettingsGenerator(lightWith({QStringLiteral("FIT_TYPE_2")}))
                         .generateFitSettingsFiles({fit_settings::boolean(9, true)}, nullptr);
  ASSERT_TRUE(files);
  ASSERT_EQ(files->keys(), QStringList{QStringLiteral("Config/Settings.fit")});
  QByteArray header = QByteArray::fromHex("0e10340827000000") + ".FIT";
  quint16 crc = 0;
  for (const char c : std::as_const(header)) crc = fit::CRC::Get16(crc, quint8(c));
  header.append(char(crc & 0xFF)).append(char(crc >> 8));
  const QByteArray records = QByteArray::fromHex(
      "400000000004"
      "03048c"
      "010284"
      "020284"
      "000100"  // file_id definition, fields 3, 1, 2, 0
      "00"
      "5ba831e9"
      "0100"
      "620c"
      "02"  // serial 3912345691, manufacturer 1, product 3170, type 2
      "400000b50001"
      "010100"  // message 181, field 1
      "0001");
  EXPECT_EQ(files->value(QStringLiteral("Config/Settings.fit")).toHex().toStdString(),
            withCrc(header + records).toHex().toStdString());
}

TEST(FitSettingsGeneratorTest, TheListDecidesTheMessagesAndTheFirstOfATypeWins) {
  const auto device = lightWith({QStringLiteral("FIT_TYPE_2"), QStringLiteral("FIT_TYPE_3")});
  const auto files = FitSettingsGenerator(device).generateFitSettingsFiles(
      {fit_settings::boolean(3, false), fit_settings::boolean(3, true), fit_settings::boolean(2, true)}, nullptr);
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 1);  // both data types name the same file: the later one is kept
  const auto settings = parse(files->first(), {}, true);
  ASSERT_TRUE(settings);
  EXPECT_EQ(pairsOf(*settings),
            (Pairs{{1, false}, {2, true}, {3, false}, {4, false}, {5, false}, {6, false}, {7, false}}));
  const auto empty = FitSettingsGenerator(device).generateFitSettingsFiles({}, nullptr);
  ASSERT_TRUE(empty);
  EXPECT_EQ(parse(empty->first(), {}, true).value_or(QList<FitSetting>{{}}).size(), 0);
  EXPECT_EQ(
      FitSettingsGenerator(SettingsFilesDevice{}).generateFitSettingsFiles({}, nullptr).value_or(files.value()).size(),
      0);
}

TEST(FitSettingsGeneratorTest, ASettingThatIsNoBooleanFailsTheWholeGeneration) {
  Error error;
  const auto files = FitSettingsGenerator(lightWith({QStringLiteral("FIT_TYPE_2")}))
                         .generateFitSettingsFiles({fit_settings::boolean(1, true), FitSetting{4, true, 2}}, &error);
  EXPECT_FALSE(files);
  EXPECT_EQ(error.code(), 104);
  EXPECT_EQ(error.message(),
            QStringLiteral("Error writing fit settings to device for device [3912345691]: invalid bool "
                           "type for FitSettingType [4]"));
}

TEST(FitSettingsGeneratorTest, AnIncompleteDataTypeFailsWithoutAnError) {
  SettingsFilesDevice device = lightWith({QStringLiteral("FIT_TYPE_2")});
  const auto failsWith = [&](const QList<DeviceDataType>& files) {
    device.dataTypes[QStringLiteral("FIT_TYPE_2")].setFiles(files);
    Error error = vastelError(kVastelProvisioningFileError, QStringLiteral("left over"));
    EXPECT_FALSE(FitSettingsGenerator(device).generateFitSettingsFiles({}, &error));
    EXPECT_TRUE(error.domain().isEmpty());
  };
  failsWith({});
  failsWith({fileType(QStringLiteral("Out"), QStringLiteral("Settings"), QStringLiteral("fit"), 3)});
  failsWith({fileType(QStringLiteral("Config"), QString(), QStringLiteral("fit"), 2)});
  device.dataTypes.clear();
  EXPECT_FALSE(FitSettingsGenerator(device).generateFitSettingsFiles({}, nullptr));
}

TEST(FitSettingsGeneratorTest, FileTypesAndPaths) {
  const std::pair<const char*, int> types[] = {
      {"FIT_TYPE_2", 2},  {"FIT_TYPE_300", 255}, {"SETTINGS", 255},     {"FIT_TYPE_", 0},
      {"FIT_TYPE_7x", 7}, {"FIT_TYPE_-1", 255},  {"FIT_TYPE_255", 255}, {"FIT_TYPE_99999999999", 255}};
  for (const auto& [name, type] : types) EXPECT_EQ(fit_settings::fitTypeFromString(QLatin1String(name)), type) << name;
  EXPECT_EQ(fit_settings::settingsFilePath(
                fileType(QStringLiteral("Config"), QStringLiteral("Settings"), QStringLiteral("fit"), 2)),
            QStringLiteral("Config/Settings.fit"));
  EXPECT_EQ(fit_settings::settingsFilePath(
                fileType(QStringLiteral("Config"), QStringLiteral("Settings.fit"), QStringLiteral("fit"), 2)),
            QStringLiteral("Config/Settings.fit"));
}

class FitSettingsOperationsTest : public DeviceFilesTest {
 protected:
  // The light's copy, reached through the real mass-storage agent.
  XMLDevicePtr light() {
    services.agents = nullptr;
    return sampleDevice(sample_device::kBikeLightFolderName, &volume);
  }
  QString file(const QString& devicePath) const { return volume + QLatin1Char('/') + devicePath; }
  QByteArray contents(const QString& devicePath) const {
    QFile f(file(devicePath));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  void put(const QString& devicePath, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(file(devicePath)).path());
    QFile f(file(devicePath));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  std::optional<QList<FitSetting>> read(const XMLDevicePtr& device, bool unsupported = false) {
    const auto op = std::make_shared<ReadFitSettingsOperation>(device, services, unsupported);
    EXPECT_TRUE(run(op));
    if (op->progress().phase() != kPhaseSucceeded) return std::nullopt;
    return responseAs<QList<FitSetting>>(*op).value_or(QList<FitSetting>());
  }
  // The settings read, as pairs; nothing when the read failed.
  std::optional<Pairs> readPairs(const XMLDevicePtr& device, bool unsupported = false) {
    const auto settings = read(device, unsupported);
    if (!settings) return std::nullopt;
    return pairsOf(*settings);
  }
  QString volume;
};

TEST_F(FitSettingsOperationsTest, TheReadTakesTheInputFileAndFallsBackToTheOutputFile) {
  const XMLDevicePtr device = light();
  ASSERT_EQ(device->supportedSettings().keys(), QStringList{QStringLiteral("FIT_TYPE_2")});
  const Pairs kept{{1, true}, {2, false}, {3, true}, {4, true}, {5, false}, {6, true}, {7, false}};
  EXPECT_EQ(readPairs(device), kept);
  put(kWritten, fitFile({settingsMesg(179, {{0, 0}, {1, 1}}), settingsMesg(181, {{0, 1}})}));
  EXPECT_EQ(readPairs(device), (Pairs{{1, false}, {2, true}}));
  EXPECT_EQ(readPairs(device, true), (Pairs{{1, false}, {2, true}, {8, true}, {9, false}, {10, false}, {11, false}}));
  // An input file that does not decode is passed over too.
  put(kWritten, QByteArray("garbage"));
  EXPECT_EQ(readPairs(device), kept);
}

TEST_F(FitSettingsOperationsTest, TheReadFailsWhenNeitherFileReads) {
  const XMLDevicePtr device = light();
  ASSERT_TRUE(QFile::remove(file(kKept)));
  const auto missing = std::make_shared<ReadFitSettingsOperation>(device, services, false);
  ASSERT_TRUE(run(missing));
  EXPECT_EQ(missing->progress().phase(), kPhaseFailed);
  EXPECT_TRUE(hasError(*missing));
  put(kKept, fitFile({}).left(10));
  const auto broken = std::make_shared<ReadFitSettingsOperation>(device, services, false);
  ASSERT_TRUE(run(broken));
  EXPECT_EQ(broken->progress().phase(), kPhaseFailed);
}

TEST_F(FitSettingsOperationsTest, TheReadOfAnUnpluggedDeviceFails) {
  const XMLDevicePtr device = light();
  unplug(device);
  const auto op = std::make_shared<ReadFitSettingsOperation>(device, services, false);
  ASSERT_TRUE(run(op));
  EXPECT_EQ(op->progress().phase(), kPhaseFailed);
  EXPECT_EQ(errorOf(*op).code(), 206);
  EXPECT_EQ(errorOf(*op).message(), QStringLiteral("Device must be connected to read settings."));
}

TEST_F(FitSettingsOperationsTest, TheWriteMergesTheChangesIntoWhatTheDeviceHolds) {
  const XMLDevicePtr device = light();
  const auto op = std::make_shared<WriteFitSettingsOperation>(
      device, services, QList<FitSetting>{fit_settings::boolean(5, true), fit_settings::boolean(10, true)});
  const auto heard = watch(op);
  ASSERT_TRUE(run(op));
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << errorOf(*op).message().toStdString();
  EXPECT_EQ(phasesHeard(*heard), (QList<qint32>{kPhasePreparing, kPhaseDownloading, kPhaseCopying, kPhaseSucceeded}));
  // Type 10 has no place in the light's files; every other setting keeps what the light held.
  const auto written = parse(contents(kWritten), {}, true);
  ASSERT_TRUE(written);
  EXPECT_EQ(pairsOf(*written), (Pairs{{1, true}, {2, false}, {3, true}, {4, true}, {5, true}, {6, true}, {7, false}}));
  EXPECT_EQ(readPairs(device), (Pairs{{1, true}, {2, false}, {3, true}, {4, true}, {5, true}, {6, true}, {7, false}}));
}

TEST_F(FitSettingsOperationsTest, AFailedChildReadOrGenerationWritesNothing) {
  const XMLDevicePtr device = light();
  ASSERT_TRUE(QFile::remove(file(kKept)));
  const auto unread =
      std::make_shared<WriteFitSettingsOperation>(device, services, QList<FitSetting>{fit_settings::boolean(1, false)});
  ASSERT_TRUE(run(unread));
  EXPECT_EQ(unread->progress().phase(), kPhaseFailed);
  EXPECT_FALSE(QFile::exists(file(kWritten)));
  put(kKept, sample_device::bikeLightSettingsFit());
  const auto invalid =
      std::make_shared<WriteFitSettingsOperation>(device, services, QList<FitSetting>{FitSetting{1, true, 2}});
  ASSERT_TRUE(run(invalid));
  EXPECT_EQ(invalid->progress().phase(), kPhaseFailed);
  EXPECT_EQ(errorOf(*invalid).code(), 104);
  EXPECT_FALSE(QFile::exists(file(kWritten)));
}

TEST_F(FitSettingsOperationsTest, AWriteCanceledWhileItsChildReadsCopiesNothing) {
  const XMLDevicePtr device = light();
  std::shared_ptr<WriteFitSettingsOperation> op;
  std::atomic<int> agentsAsked = 0;
  // The child asks for the agent as it reads the first file: the write is canceled right then.
  services.agents = [&](const MountPointPtr& mountPoint) {
    if (agentsAsked++ == 0) op->cancel();
    return DeviceFileServices{}.agentFor(mountPoint);
  };
  op = std::make_shared<WriteFitSettingsOperation>(device, services, QList<FitSetting>{fit_settings::boolean(2, true)});
  ASSERT_TRUE(run(op));
  EXPECT_EQ(op->progress().phase(), kPhaseCanceled);
  platform::hb::waitForDone(*QThreadPool::globalInstance(), 10000);
  EXPECT_GE(agentsAsked.load(), 1);
  EXPECT_FALSE(QFile::exists(file(kWritten)));
}
