// The device FIT parser and the basic FIT parser over files written by the FIT encoder.
#include "DeviceLib/DeviceDataTypes/BasicFitParser.h"
#include "DeviceLib/DeviceDataTypes/DeviceFitParser.h"
#include "fit/Fit.h"
#include "fit/Mesg.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestErrors.h"
#include "tools/devices/SampleDevice.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

using fit::Mesg;
using fit::Profile;

Mesg fileId(quint8 type, quint16 manufacturer, quint16 product) {
  Mesg m(Profile::MESG_FILE_ID);
  m.SetFieldENUMValue(0, type);
  m.SetFieldUINT16Value(1, manufacturer);
  m.SetFieldUINT16Value(2, product);
  return m;
}

Mesg software(const std::wstring& part, quint16 stored) {
  Mesg m(Profile::MESG_SOFTWARE);
  m.SetFieldSTRINGValue(5, part);
  m.SetFieldUINT16Value(3, stored);
  return m;
}

Mesg fileCapability(quint8 type, quint8 flags, const std::wstring& directory, std::optional<quint16> maxCount) {
  Mesg m(Profile::MESG_FILE_CAPABILITIES);
  m.SetFieldENUMValue(0, type);
  m.SetFieldUINT8ZValue(1, flags);
  m.SetFieldSTRINGValue(2, directory);
  if (maxCount) m.SetFieldUINT16Value(3, *maxCount);
  return m;
}

Mesg menuGroup(quint16 index, std::optional<quint16> parent) {
  Mesg m(Profile::MESG_MENU_GROUP);
  m.SetFieldUINT16Value(254, index);
  if (parent) m.SetFieldUINT16Value(0, *parent);
  return m;
}

Mesg menuItem(quint16 message, quint8 field, quint16 parent, quint8 applicability = 0) {
  Mesg m(Profile::MESG_MENU_ITEM);
  m.SetFieldUINT16Value(0, message);
  m.SetFieldUINT8Value(1, field);
  m.SetFieldUINT16Value(2, parent);
  m.SetFieldUINT8ZValue(3, applicability);
  return m;
}

DeviceFitParser parsed(const std::vector<Mesg>& messages) {
  DeviceFitParser parser;
  Error error;
  EXPECT_TRUE(parser.parseFromData(sample_device::encodeFit(messages), &error)) << error.message().toStdString();
  return parser;
}

TEST(DeviceFitParser, SampleDeviceFile) {
  DeviceFitParser p = parsed(sample_device::deviceFitMessages());
  EXPECT_EQ(p.deviceType(), sample_device::kProduct);
  EXPECT_EQ(p.manuFacturerId(), 1);
  EXPECT_EQ(p.softwarePartNumber(), sample_device::kPartNumber);
  EXPECT_EQ(p.softwareVersion(), QStringLiteral("290"));
  EXPECT_EQ(p.fileCreatorSoftwareVersion(), QStringLiteral("290"));
  EXPECT_EQ(p.updateFiles().keys(), (QStringList{"006-B2697-00", "006-B3011-00"}));
  EXPECT_EQ(p.updateFiles().value("006-B3011-00").first().combinedVersion(), 310u);
  EXPECT_TRUE(p.isWifiSupported());
  EXPECT_TRUE(p.wifiVerificationSupported());
  EXPECT_FALSE(p.requiresExplicitFileDelete());
  EXPECT_EQ(p.batteryStatus(), 2);
  const DataTypeContainer courses = p.dataTypes().value("FIT_TYPE_6");
  ASSERT_EQ(courses.files().size(), 2);
  EXPECT_EQ(courses.files()[0].filePath(), QStringLiteral("Courses"));
  EXPECT_EQ(courses.files()[1].filePath(), QStringLiteral("NewFiles"));
  EXPECT_EQ(courses.files()[1].extension()->items(),
            (ExtensionItems{{"MaxCourses", "100"}, {"MaxCoursePoints", "200"}}));
  // The menu: root 65535 > group 0 (field 1) > group 1 (field 4).
  ASSERT_TRUE(p.settingsMenu().has_value());
  const FitMenuGroup& root = *p.settingsMenu();
  EXPECT_EQ(root.index(), 65535);
  ASSERT_EQ(root.childGroups().size(), 1);
  EXPECT_EQ(root.childGroups()[0].fields(), QList<FitMenuField>{FitMenuField(1, 1)});
  ASSERT_EQ(root.childGroups()[0].childGroups().size(), 1);
  EXPECT_EQ(root.childGroups()[0].childGroups()[0].fields(), QList<FitMenuField>{FitMenuField(4, 3)});
  EXPECT_TRUE(p.settingsMenuGroups().isEmpty());
  EXPECT_EQ(p.supportedSettings().value("FIT_TYPE_2"), QList<DeviceFitSetting>{DeviceFitSetting(1, 1, 1)});
}

TEST(DeviceFitParser, HighestMainVersionWinsAndHundredthsAreExact) {
  DeviceFitParser p = parsed({fileId(1, 1, 1234), software(L"006-B1234-00", 290), software(L"006-B1234-00", 310),
                              software(L"006-B1234-00", 300), software(L"006-B7777-00", 53),
                              software(L"006-B8888-00", 120), software(L"006-B8888-00", 120), software(L"", 500)});
  EXPECT_EQ(p.softwareVersion(), QStringLiteral("310"));
  EXPECT_EQ(p.updateFiles().value("006-B1234-00").first().combinedVersion(), 310u);
  EXPECT_EQ(p.updateFiles().value("006-B7777-00").first().versionMajor(), 0u);
  EXPECT_EQ(p.updateFiles().value("006-B7777-00").first().versionMinor(), 53u);
  EXPECT_EQ(p.updateFiles().size(), 3);

  // Every stored version reads back as the same number of hundredths.
  std::vector<Mesg> all;
  for (quint32 v = 0; v < 65535; v += 7) all.push_back(software(L"P" + std::to_wstring(v), quint16(v)));
  DeviceFitParser every = parsed(all);
  for (quint32 v = 0; v < 65535; v += 7) {
    const UpdateFile f = every.updateFiles().value(QStringLiteral("P%1").arg(v)).first();
    ASSERT_EQ(f.combinedVersion(), v);
  }
}

TEST(DeviceFitParser, OtherManufacturerLeavesTheProductUnknown) {
  DeviceFitParser p = parsed({fileId(1, 255, 1234), software(L"006-B1234-00", 290)});
  EXPECT_EQ(p.deviceType(), 0);
  EXPECT_EQ(p.manuFacturerId(), 255);
  EXPECT_TRUE(p.softwarePartNumber().isEmpty());
  EXPECT_TRUE(p.softwareVersion().isEmpty());
  EXPECT_EQ(p.updateFiles().size(), 1);
}

TEST(DeviceFitParser, FileCapabilitiesAndLimits) {
  Mesg points(Profile::MESG_MESG_CAPABILITIES);
  points.SetFieldENUMValue(0, 6);
  points.SetFieldUINT16Value(1, 32);
  points.SetFieldENUMValue(2, 0);  // not per file type
  points.SetFieldUINT16Value(3, 500);
  Mesg occurrences(Profile::MESG_MESG_CAPABILITIES);
  occurrences.SetFieldENUMValue(0, 7);
  occurrences.SetFieldUINT16Value(1, 28);
  occurrences.SetFieldUINT16Value(3, 40);
  // Limits come first in the first pass even when their messages follow the capability.
  DeviceFitParser p = parsed({fileCapability(4, 0x06, L"Activities", 200), fileCapability(6, 0x02, L"Courses", 100),
                              fileCapability(5, 0x04, L"Workouts", std::nullopt), fileCapability(9, 0x02, L"", 1),
                              fileCapability(10, 0x00, L"Nothing", 1), points, occurrences});
  const auto activities = p.dataTypes().value("FIT_TYPE_4").files();
  ASSERT_EQ(activities.size(), 2);
  EXPECT_EQ(activities[0].filePath(), QStringLiteral("Activities"));
  EXPECT_EQ(activities[0].transferDirection(), kTransferDirectionOutput);
  EXPECT_EQ(activities[0].fileExtension(), QStringLiteral("FIT"));
  EXPECT_EQ(activities[1].filePath(), QStringLiteral("NewFiles"));
  EXPECT_EQ(activities[1].transferDirection(), kTransferDirectionInput);
  EXPECT_FALSE(activities[0].extension().has_value());
  EXPECT_EQ(p.dataTypes().value("FIT_TYPE_6").files()[0].extension()->items(),
            (ExtensionItems{{"MaxCourses", "100"}, {"MaxCoursePoints", "65535"}}));
  EXPECT_EQ(p.dataTypes().value("FIT_TYPE_5").files()[0].extension()->items(),
            (ExtensionItems{{"MaxWorkouts", "65535"}, {"MaxUnscheduledWorkouts", "65535"}, {"MaxOccurrences", "40"}}));
  EXPECT_EQ(p.dataTypes().value("FIT_TYPE_9").files()[0].filePath(), QStringLiteral("./"));
  EXPECT_TRUE(p.dataTypes().value("FIT_TYPE_10").files().isEmpty());
}

TEST(DeviceFitParser, FlagsAndBattery) {
  Mesg capabilities(Profile::MESG_CAPABILITIES);
  capabilities.SetFieldUINT32ZValue(23, 0x400 | 0x800 | 0x2000000);
  Mesg none(Profile::MESG_CAPABILITIES);
  none.SetFieldUINT32ZValue(23, 0);
  Mesg hrm(Profile::MESG_HRM_PROFILE);
  hrm.SetFieldENUMValue(0, 1);
  Mesg battery(Profile::MESG_DEVICE_INFO);
  battery.SetFieldUINT8Value(11, 6);
  DeviceFitParser p = parsed({capabilities, none, hrm, battery});
  EXPECT_TRUE(p.requiresExplicitFileDelete());
  EXPECT_TRUE(p.setupIncomplete());
  EXPECT_TRUE(p.wifiVerificationSupported());
  EXPECT_FALSE(p.isWifiSupported());
  EXPECT_TRUE(p.hasHrm());
  EXPECT_EQ(p.batteryStatus(), 0);
}

TEST(DeviceFitParser, MenuGroupsThatCannotBePlacedAreLeftOut) {
  // 1 under 2 under 1 is a cycle; 3 names itself; 4 names no group; items of 179/2 are no setting.
  DeviceFitParser p = parsed({menuGroup(0, std::nullopt), menuGroup(1, 2), menuGroup(2, 1), menuGroup(3, 3),
                              menuGroup(4, 42), menuItem(181, 3, 0, 0x10), menuItem(179, 2, 0), menuItem(180, 0, 42),
                              menuItem(180, 0, 4), menuItem(181, 3, 0, 0x01)});
  ASSERT_TRUE(p.settingsMenu().has_value());
  const FitMenuGroup& root = *p.settingsMenu();
  ASSERT_EQ(root.childGroups().size(), 1);
  const FitMenuGroup& group0 = root.childGroups()[0];
  EXPECT_EQ(group0.index(), 0);
  // The first of two items of one type stays; an applicability without its low bits reads 0.
  EXPECT_EQ(group0.fields(), QList<FitMenuField>{FitMenuField(11, 0)});
  // Group 1 hangs under group 2; group 2 under group 1 would close a cycle and is left out.
  EXPECT_TRUE(group0.childGroups().isEmpty());

  DeviceFitParser groupsOnly = parsed({menuGroup(0, std::nullopt)});
  EXPECT_FALSE(groupsOnly.settingsMenu().has_value());
  EXPECT_EQ(groupsOnly.settingsMenuGroups().size(), 1);
  EXPECT_EQ(DeviceFitParser::getFitSettingType(179, 2), 0);
  EXPECT_EQ(DeviceFitParser::getFitSettingType(181, 3), 11);
}

TEST(DeviceFitParser, BrokenFilesFail) {
  QByteArray broken = sample_device::deviceFit();
  broken[broken.size() - 1] = char(broken[broken.size() - 1] ^ 0x55);
  Error untouched = testsupport::testError(QStringLiteral("Mark"), testsupport::kTestFailure, QStringLiteral("m"));
  DeviceFitParser crc;
  EXPECT_FALSE(crc.parseFromData(broken, &untouched));
  EXPECT_EQ(untouched.domain(), QStringLiteral("Mark"));

  Error missing;
  DeviceFitParser none;
  EXPECT_FALSE(none.parseFromPath("/nonexistent/Device.fit", &missing));
  EXPECT_TRUE(missing.is(kPOSIXErrorDomain, kPOSIXDeviceFileError));
  EXPECT_EQ(missing.message(), QStringLiteral("Failed to open file for parsing."));

  const QByteArray whole =
      sample_device::encodeFit({menuGroup(0, std::nullopt), fileCapability(6, 0x02, L"Courses", 100)});
  Error cut;
  DeviceFitParser truncated;
  EXPECT_FALSE(truncated.parseFromData(whole.left(whole.size() - 8), &cut));
  EXPECT_TRUE(cut.is(kPOSIXErrorDomain, kPOSIXDeviceFileError));
  EXPECT_TRUE(cut.message().startsWith(
      "Failed to parse Device Fit. FIT decode error: Unexpected end of input stream at byte: "))
      << cut.message().toStdString();
}

TEST(BasicFitParser, IdentityOfAFile) {
  Mesg id = fileId(4, 1, 1234);
  id.SetFieldUINT32ZValue(3, 3900000001u);
  id.SetFieldUINT32Value(4, 1000000000u);
  BasicFitParser p;
  ASSERT_TRUE(p.parseFromData(sample_device::encodeFit({id}), nullptr));
  EXPECT_EQ(p.fitType(), 4);
  EXPECT_EQ(p.startTime(), 1000000000u);
  EXPECT_TRUE(p.isFitFile());
  EXPECT_EQ(p.kinexaFileId(), QStringLiteral("1-1234-3900000001-65535-1000000000-4"));

  Mesg other = fileId(4, 255, 1234);
  other.SetFieldUINT32ZValue(3, 3900000001u);
  other.SetFieldUINT32Value(4, 1000000000u);
  BasicFitParser q;
  ASSERT_TRUE(q.parseFromData(sample_device::encodeFit({other}), nullptr));
  EXPECT_EQ(q.kinexaFileId(), QStringLiteral("255-65535-3900000001-65535-1000000000-4"));

  Mesg trueUp(Profile::MESG_CALLBACK_DELAY);
  trueUp.SetFieldUINT32Value(0, 1000);
  BasicFitParser r;
  ASSERT_TRUE(r.parseFromData(sample_device::encodeFit({trueUp}), nullptr));
  EXPECT_FALSE(r.isFitFile());
  EXPECT_EQ(r.startTime(), 0u);
  EXPECT_TRUE(r.kinexaFileId().isNull());
  EXPECT_EQ(r.trueUpTime(), QDateTime(QDate(1989, 12, 31), QTime(0, 16, 40), Qt::UTC));
}

// The sync asks for the start time of every activity file: it is read from the file_id message
// without decoding the records after it, with the same results as the whole parse otherwise.
TEST(BasicFitParser, TheIdentityIsReadWithoutDecodingTheRecordsAfterIt) {
  QTemporaryDir dir;
  Mesg id = fileId(4, 1, 1234);
  id.SetFieldUINT32ZValue(3, 3900000001u);
  id.SetFieldUINT32Value(4, 1000000000u);
  std::vector<Mesg> records{id};
  for (quint16 i = 0; i < 200; ++i) records.push_back(menuGroup(1, i));
  const QByteArray whole = sample_device::encodeFit(records);
  // The same file with a record nobody defined before its CRC: its data size and CRCs made anew.
  QByteArray undecodable = whole;
  const int headerSize = quint8(whole[0]);
  undecodable.insert(undecodable.size() - 2, char(0x05));
  const quint32 dataSize = quint32(undecodable.size() - headerSize - 2);
  for (int i = 0; i < 4; ++i) undecodable[4 + i] = char((dataSize >> (8 * i)) & 0xFF);
  if (headerSize == 14 && (undecodable[12] != 0 || undecodable[13] != 0)) {
    const quint16 headerCrc = fit::CRC::Calc16(undecodable.constData(), 12);
    undecodable[12] = char(headerCrc & 0xFF);
    undecodable[13] = char(headerCrc >> 8);
  }
  const quint16 crc = fit::CRC::Calc16(undecodable.constData(), quint32(undecodable.size() - 2));
  undecodable[undecodable.size() - 2] = char(crc & 0xFF);
  undecodable[undecodable.size() - 1] = char(crc >> 8);
  QByteArray badCrc = whole;
  badCrc[badCrc.size() - 1] = char(badCrc[badCrc.size() - 1] ^ 0x01);
  struct Case {
    const char* name;
    QByteArray bytes;
    bool wholeParses;
    bool identityRead;
  };
  const Case cases[] = {
      {"whole.fit", whole, true, true},
      {"undecodable.fit", undecodable, false, true},
      {"bad-crc.fit", badCrc, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.path() + QLatin1Char('/') + QLatin1String(c.name);
    ostrel::test::writeFile(path, c.bytes);
    BasicFitParser full;
    EXPECT_EQ(full.parseFromPath(path, nullptr), c.wholeParses);
    BasicFitParser identity;
    ASSERT_EQ(identity.parseIdentityFromPath(path, nullptr), c.identityRead);
    if (!c.identityRead) continue;
    EXPECT_EQ(identity.fitType(), 4);
    EXPECT_EQ(identity.startTime(), 1000000000u);
    EXPECT_EQ(identity.kinexaFileId(), QStringLiteral("1-1234-3900000001-65535-1000000000-4"));
    if (c.wholeParses) {
      EXPECT_EQ(identity.kinexaFileId(), full.kinexaFileId());
    }
  }
  // Another shape (bytes after the file its header gives): parsed whole.
  const QString trailing = dir.path() + "/trailing.fit";
  ostrel::test::writeFile(trailing, whole + QByteArray(3, '\0'));
  EXPECT_EQ(BasicFitParser().parseIdentityFromPath(trailing, nullptr),
            BasicFitParser().parseFromPath(trailing, nullptr));
  Error missing;
  EXPECT_FALSE(BasicFitParser().parseIdentityFromPath(dir.path() + "/none.fit", &missing));
  EXPECT_EQ(missing.message(), QStringLiteral("Failed to open file for parsing."));
}

TEST(BasicFitParser, FailuresOfTheClassOperations) {
  Error missing;
  EXPECT_EQ(BasicFitParser::fitType("/nonexistent.fit", &missing), 255);
  EXPECT_EQ(missing.message(), QStringLiteral("Failed to open file for parsing."));
  EXPECT_FALSE(BasicFitParser::isFitFile("/nonexistent.fit"));

  QTemporaryDir dir;
  QByteArray broken = sample_device::encodeFit({fileId(4, 1, 1)});
  broken[broken.size() - 2] = char(broken[broken.size() - 2] ^ 0x01);
  ostrel::test::writeFile(dir.path() + "/broken.fit", broken);
  Error untouched;
  EXPECT_EQ(BasicFitParser::fitType(dir.path() + "/broken.fit", &untouched), 255);
  EXPECT_TRUE(untouched.domain().isEmpty());

  const QByteArray whole = sample_device::encodeFit({fileId(4, 1, 1), menuGroup(1, 2)});
  BasicFitParser cut;
  Error error;
  EXPECT_FALSE(cut.parseFromData(whole.left(whole.size() - 5), &error));
  EXPECT_TRUE(error.message().startsWith("Failed to parse Fit. FIT decode error: "));
  EXPECT_EQ(cut.fitType(), 4);  // the file_id before the cut was read
  EXPECT_EQ(BasicFitParser::fitTypeFromData(whole, nullptr), 4);
}

}  // namespace
