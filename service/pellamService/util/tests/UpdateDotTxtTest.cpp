// The update script of automotive head units, byte for byte in both dialects, the check files
// that get no copy line, and the paths no script may name.

#include "platform/VastelErrors.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/devices/tests/DeviceManagerTestSupport.h"
#include "service/pellamService/util/UpdateDotTxt.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace {

using devmgrtest::updateFile;

XMLDevicePtr headUnit() {
  devmgrtest::ModelValues values;
  values.updateFiles = {updateFile("010-OLD", "Map", "map1.img", 1, 0), updateFile("010-OLD", "Map", "map2.img", 1, 0),
                        updateFile("010-NAMELESS", "", "", 1, 0), updateFile("010-ROOT", "", "root.img", 1, 0)};
  return XMLDevice::initWithDevice(devmgrtest::makeModel(values));
}

TransferObject copyTo(const char* path) {
  return TransferObject::transferObjectWithString(QStringLiteral("x"), QString::fromLatin1(path),
                                                  kStorageLocationInternal);
}

TEST(UpdateDotTxt, TheCarMakersDialect) {
  const auto device = headUnit();
  EXPECT_EQ(UpdateDotTxt::buildUpdateDotTxtToyota(*device, {}, {}), QStringLiteral("reboot\n"));
  EXPECT_EQ(
      UpdateDotTxt::buildUpdateDotTxtToyota(
          *device, {copyTo("Map/new.img"), copyTo("Map/new.chk"), copyTo("Map/NEW.CHK"), copyTo("Text/update.txt")},
          {QStringLiteral("010-OLD"), QStringLiteral("010-UNKNOWN"), QStringLiteral("010-NAMELESS"),
           QStringLiteral("010-ROOT")}),
      QStringLiteral("del,0:/Map/map1.img\n"
                     "del,0:/Map/map2.img\n"
                     "del,0:/root.img\n"
                     "copy,1:/Map/new.img,0:/Map/new.img\n"
                     "copy,1:/Map/NEW.CHK,0:/Map/NEW.CHK\n"
                     "copy,1:/Text/update.txt,0:/Text/update.txt\n"
                     "reboot\n"));
}

TEST(UpdateDotTxt, TheRegionalSectionDialect) {
  EXPECT_EQ(UpdateDotTxt::buildUpdateDotTxtBrindle({}, {}), QStringLiteral("Map Update\n\n\nreboot\n"));
  EXPECT_EQ(UpdateDotTxt::buildUpdateDotTxtBrindle(
                {ImmutableTransferObject::withSourcePath(QStringLiteral("/cache/a.img"), QStringLiteral("Map/a.img")),
                 ImmutableTransferObject::withData(QByteArray(16, 'c'), QStringLiteral("Map/a.chk")),
                 ImmutableTransferObject::withData(QByteArray("x"), QStringLiteral("Map/b.Chk"))},
                {QStringLiteral("0:/Map/old.img"), QStringLiteral("Map/older.img")}),
            QStringLiteral("Map Update\n\n"
                           "del,0:/Map/old.img\n"
                           "del,Map/older.img\n"
                           "copy,Map/a.img,Map/a.img\n"
                           "copy,Map/b.Chk,Map/b.Chk\n"
                           "\nreboot\n"));
  const QString script = QStringLiteral("Map Update\n\n\nreboot\n");
  EXPECT_EQ(UpdateDotTxt::checkFileContents(script),
            QCryptographicHash::hash(script.toUtf8(), QCryptographicHash::Md5));
  EXPECT_EQ(UpdateDotTxt::checkFileContents(script).size(), 16);
}

TEST(UpdateDotTxt, PathsThatWouldSplitOrEndACommandAreRefused) {
  const auto device = headUnit();
  for (const QString& path :
       {QStringLiteral("Map/a,b.img"), QStringLiteral("Map/a\nreboot.img"), QStringLiteral("Map/a\r.img"),
        QStringLiteral("Map/a") + QChar(0x2028) + "b.img", QStringLiteral("Map/a") + QChar(0) + "b.img"}) {
    SCOPED_TRACE(path.toStdString());
    Error error;
    EXPECT_TRUE(
        UpdateDotTxt::buildUpdateDotTxtBrindle({ImmutableTransferObject::withData("x", path)}, {}, &error).isNull());
    EXPECT_TRUE(error.is(QString::fromLatin1(kVastelErrorDomain), kVastelUnsafePathError));
    EXPECT_FALSE(error.localizedDescription().contains(QLatin1Char('\n')));
    error = Error();
    EXPECT_TRUE(UpdateDotTxt::buildUpdateDotTxtBrindle({}, {path}, &error).isNull());
    EXPECT_TRUE(error.is(QString::fromLatin1(kVastelErrorDomain), kVastelUnsafePathError));
    error = Error();
    EXPECT_TRUE(
        UpdateDotTxt::buildUpdateDotTxtToyota(
            *device, {TransferObject::transferObjectWithString("x", path, kStorageLocationInternal)}, {}, &error)
            .isNull());
    EXPECT_FALSE(UpdateDotTxt::checkScriptPaths({QStringLiteral("Map/fine.img"), path}));
  }
  // A path the device names for deletion is checked too (before anything is deleted).
  devmgrtest::ModelValues values;
  values.updateFiles = {updateFile("010-BAD", "Map", "old,1.img", 1, 0)};
  const auto bad = XMLDevice::initWithDevice(devmgrtest::makeModel(values));
  EXPECT_EQ(UpdateDotTxt::deletionPaths(*bad, {QStringLiteral("010-BAD")}), QStringList{"Map/old,1.img"});
  Error error;
  EXPECT_TRUE(UpdateDotTxt::buildUpdateDotTxtToyota(*bad, {}, {QStringLiteral("010-BAD")}, &error).isNull());
  EXPECT_EQ(error.localizedDescription(),
            QStringLiteral("The path \"Map/old,1.img\" cannot be written into the update script: it holds a comma or a "
                           "control character."));
  EXPECT_TRUE(UpdateDotTxt::checkScriptPaths({QStringLiteral("Map/ÄÖÜ and spaces.img")}));
}

}  // namespace
