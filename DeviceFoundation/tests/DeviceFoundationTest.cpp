#include "DeviceFoundation/DataTypeContainer.h"
#include "DeviceFoundation/FitMenu.h"
#include "DeviceFoundation/MediaItems.h"
#include "DeviceFoundation/UpdateFile.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

DeviceDataType location(qint32 direction, const char* extension = "fit") {
  DeviceDataType type;
  type.setTransferDirection(direction);
  type.setFileExtension(QString::fromLatin1(extension));
  return type;
}

TEST(DataTypeContainer, NameRules) {
  struct Case {
    const char* name;
    bool map;
    bool thirdPartyMap;
    bool thirdPartyDLC;
  };
  const QList<Case> cases{
      {"PreProgrammedMaps", true, true, false},
      {"PreProgrammedMaps1", true, true, false},
      {"PreProgrammedMaps9", true, true, false},
      {"PreProgrammedMaps10", false, false, false},
      {"preprogrammedmaps", false, false, false},
      {"PreProgrammedNamedMaps", false, false, false},
      {"nmaps", false, true, false},
      {"customPOI", false, false, true},
      {"gpsdata", false, false, true},
  };
  for (const Case& c : cases) {
    const DataTypeContainer container{QString::fromLatin1(c.name)};
    EXPECT_EQ(container.isMapDataType(), c.map) << c.name;
    EXPECT_EQ(container.thirdPartyMapSupported(), c.thirdPartyMap) << c.name;
    EXPECT_EQ(container.thirdPartyDLCSupported(), c.thirdPartyDLC) << c.name;
  }
}

TEST(DataTypeContainer, ExtensionValues) {
  struct Case {
    const char* name;
    QMap<QString, ExtensionItems> extensions;
    bool silently;
    bool canDelete;
  };
  const QList<Case> cases{
      {"silent upper case", {{"SpaceLimits", {{"CanSilentlyDelete", "TRUE"}}}}, true, false},
      {"space limits can delete", {{"SpaceLimits", {{"CanDelete", "true"}}}}, true, false},
      {"yes is not true", {{"DataTypeExtensions", {{"CanDelete", "yes"}}}}, false, false},
      {"can delete", {{"DataTypeExtensions", {{"CanDelete", "True"}}}}, false, true},
      {"nothing", {}, false, false},
  };
  for (const Case& c : cases) {
    DataTypeContainer container(QStringLiteral("T"));
    container.setExtensions(c.extensions);
    EXPECT_EQ(container.canSilentlyDelete(), c.silently) << c.name;
    EXPECT_EQ(container.canDelete(), c.canDelete) << c.name;
  }

  DataTypeContainer sized(QStringLiteral("T"));
  const QString grouped = QLocale::system().toString(qlonglong(1048576));
  sized.setExtensions({{"DataTypeExtensions", {{"AllottedSpace", grouped}, {"MaxFileCount", ""}}}});
  EXPECT_EQ(sized.allottedSpace(), 1048576);
  EXPECT_EQ(sized.maxFileCount(), 0);
  sized.setExtensions({{"DataTypeExtensions", {{"AllottedSpace", "lots"}, {"MaxFileCount", "200"}}}});
  EXPECT_EQ(sized.allottedSpace(), 0);
  EXPECT_EQ(sized.maxFileCount(), 200);
}

TEST(DataTypeContainer, FirstLocationsByDirection) {
  DataTypeContainer container(QStringLiteral("T"));
  EXPECT_FALSE(container.firstInput().has_value());
  EXPECT_FALSE(container.anySupportBackup());
  container.setFiles({location(kTransferDirectionOutput, "a"), location(kTransferDirectionInputOutput, "b"),
                      location(kTransferDirectionInput, "c")});
  EXPECT_EQ(container.firstInput()->fileExtension(), QStringLiteral("b"));
  EXPECT_EQ(container.firstOutput()->fileExtension(), QStringLiteral("a"));
  EXPECT_EQ(ExtensionDataType(QStringLiteral("E"), {{"k", "v"}}), ExtensionDataType(QStringLiteral("E"), {{"k", "v"}}));
}

TEST(UpdateFiles, VersionsPathsAndInventory) {
  DodozeModeMemoryRegion region;
  region.setCombinedVersion(1205);
  EXPECT_EQ(region.versionMajor, 12u);
  EXPECT_EQ(region.versionMinor, 5u);
  region.applyStateCode(1);
  region.applyStateCode(3);
  region.applyStateCode(9);
  EXPECT_TRUE(region.isRemovable && region.isUserUpdateable);
  EXPECT_FALSE(region.isErased || region.isRemoved || region.isInProgress);

  region.currentPartNumber = QStringLiteral("006-B1");
  DodozeModeMemoryRegion other = region;
  other.regionDescription = QStringLiteral("second");
  DodozeModeInventory inventory;
  inventory.memoryRegions = {region, other};
  const UpdateFilesByPart files = inventory.updateFiles();
  ASSERT_EQ(files.size(), 1);
  ASSERT_EQ(files.first().size(), 2);
  EXPECT_EQ(files.first().at(1).fileDescription(), QStringLiteral("second"));
  EXPECT_EQ(files.first().first().combinedVersion(), 1205u);

  UpdateFile file;
  EXPECT_TRUE(file.fullPath().isNull());
  file.setFileName(QStringLiteral("GUPDATE.GCD"));
  EXPECT_EQ(file.fullPath(), QStringLiteral("GUPDATE.GCD"));
  file.setFilePath(QStringLiteral("Dodoze/"));
  EXPECT_EQ(file.fullPath(), QStringLiteral("Dodoze/GUPDATE.GCD"));
}

TEST(FitMenuGroup, PruningByApplicability) {
  // Root with a sub-group whose only field sits two levels down, and a group without fields.
  const FitMenuGroup deep(QList<FitMenuGroup>{}, {FitMenuField(1, 6), FitMenuField(2, 1)}, 3);
  const FitMenuGroup middle(QList<FitMenuGroup>{deep}, {}, 2);
  const FitMenuGroup root(QList<FitMenuGroup>{middle, FitMenuGroup(4)}, {FitMenuField(9, 8)}, FitMenuGroup::kRootIndex);

  EXPECT_FALSE(root.getMenu(16).has_value());
  EXPECT_FALSE(root.getMenu(0).has_value());
  const auto pruned = root.getMenu(4);
  ASSERT_TRUE(pruned.has_value());
  EXPECT_EQ(pruned->index(), FitMenuGroup::kRootIndex);
  EXPECT_TRUE(pruned->fields().isEmpty());
  ASSERT_EQ(pruned->childGroups().size(), 1);
  EXPECT_EQ(pruned->childGroups()[0].index(), 2);
  ASSERT_EQ(pruned->childGroups()[0].childGroups().size(), 1);
  EXPECT_EQ(pruned->childGroups()[0].childGroups()[0].fields(), QList<FitMenuField>{FitMenuField(1, 6)});
  EXPECT_EQ(root.childGroups().size(), 2);  // the original is unchanged

  EXPECT_TRUE(root.hasApplicability(4));
  EXPECT_FALSE(root.hasApplicability(16));

  FitMenuGroup group(1);
  group.addField(FitMenuField(5, 1));
  group.addField(FitMenuField(5, 2));
  group.addChildGroup(FitMenuGroup(QList<FitMenuGroup>{}, {FitMenuField(1, 1)}, 7));
  group.addChildGroup(FitMenuGroup(7));
  EXPECT_EQ(group.fields(), QList<FitMenuField>{FitMenuField(5, 1)});
  EXPECT_EQ(group.childGroups().size(), 1);
  EXPECT_EQ(group.childGroups()[0].fields().size(), 1);
}

TEST(ExternalStorageLocation, CardCapacityBounds) {
  struct Case {
    qint64 size;
    float factor;
    quint64 expected;
  };
  const QList<Case> cases{
      {4294967296, 0.99f, 4294967296},  // a power of two stays
      {4000000000, 0.99f, 4252017664},
      {0, 1.01f, 0},
      {32000000000, 1.01f, 34703335424},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExternalStorageLocation::getCalculatedSize(c.size, c.factor), c.expected) << c.size;
  }
  EXPECT_EQ(ExternalStorageLocation().getCalculatedMaxSize(), 34703335424u);
  for (quint64 v : {0ull, 6ull}) EXPECT_FALSE(ExternalStorageLocation::isPowerOfTwo(v)) << v;
  for (quint64 v : {1ull, 1024ull}) EXPECT_TRUE(ExternalStorageLocation::isPowerOfTwo(v)) << v;
}

}  // namespace
