// The universal map helper on the sample navigator (its card a second volume of the same USB
// device): where installed maps live, the bytes an update adds per storage, the free space less
// the reserve, the space check of an update group and the devices blocked until they go.

#include "core/updates/UpdateGroup.h"
#include "service/pellamService/operations/map/tests/MapTestSupport.h"
#include "service/pellamService/updates/universalmap/UniversalMapHelper.h"

namespace {

using maptest::json;

// A universal map of these members (state, location, files to remove, install options).
UniversalMap mapOf(const QByteArray& members) {
  return UniversalMap::fromJson(json("{\"displayName\":\"Map\"," + members + "}"));
}

// One preferred option whose files are given as JSON objects.
QByteArray preferred(const QByteArray& files) {
  return R"("installOptions":[{"isPreferred":false,"files":[{"fileName":"x","deliverableOptions":[{"type":1,"sizeInBytes":7777}]}]},
                              {"isPreferred":true,"files":[)" +
         files + "]}]";
}

QByteArray file(const char* name, const char* external, int size, int type = 1) {
  return QStringLiteral(
             R"({"fileName":"%1","externalFileName":"%2","deliverableOptions":[{"type":2,"sizeInBytes":1},{"type":%3,"sizeInBytes":%4}]})")
      .arg(QLatin1String(name), QLatin1String(external))
      .arg(type)
      .arg(size)
      .toUtf8();
}

class UniversalMapHelperTest : public maptest::NavigatorFixture {
 protected:
  std::shared_ptr<UniversalMapHelper> helper(const XMLDevicePtr& device) {
    return std::make_shared<UniversalMapHelper>(agents(), [device](quint32 unit) -> XMLDevicePtr {
      return device && device->unitID() == unit ? device : nullptr;
    });
  }
  // The navigator with a reserve in its description.
  XMLDevicePtr navigatorWithReserve(quint64 reserve) {
    const QString description = path(QStringLiteral("Dodoze/DodozeDevice.xml"));
    QByteArray xml = ostrel::test::readFile(description);
    xml.replace("</Device>",
                "<Extensions><ReservedSpace>" + QByteArray::number(reserve) + "</ReservedSpace></Extensions></Device>");
    ostrel::test::writeFile(description, xml);
    return navigator();
  }
};

TEST_F(UniversalMapHelperTest, InstalledMapsAreFoundWhereTheirLargestFileLies) {
  insertCard();
  put(QStringLiteral("map/both.img"));
  putOnCard(QStringLiteral("map/both.img"));
  put(QStringLiteral("map/inside.img"));
  put(QStringLiteral("map/small.img"));
  putOnCard(QStringLiteral("map/small.img"));
  struct Row {
    const char* name;
    qint32 mediaType;
    QByteArray members;
    qint32 location;
  };
  const QByteArray both =
      R"("filesToRemove":[{"fileName":"map/small.img","sizeInBytes":5},{"fileName":"map/both.img","sizeInBytes":900},{"fileName":"map/none.img","sizeInBytes":10}])";
  const QList<Row> rows = {
      {"on both storages with a card slot", kExternalMediaSD, R"("installationState":1,)" + both, 2},
      {"on both storages of a micro-SD device", kExternalMediaMicroSD, R"("installationState":1,)" + both, 2},
      {"without a card slot the card is never looked at", kExternalMediaNone, R"("installationState":1,)" + both, 1},
      {"an unknown media type has no slot", kExternalMediaUnknown, R"("installationState":1,)" + both, 1},
      {"inside only", kExternalMediaSD,
       R"("installationState":1,"filesToRemove":[{"fileName":"map/inside.img","sizeInBytes":1}])", 1},
      {"largest file nowhere", kExternalMediaSD,
       R"("installationState":1,"filesToRemove":[{"fileName":"map/inside.img","sizeInBytes":1},{"fileName":"map/gone.img","sizeInBytes":2}])",
       0},
      {"no files to remove", kExternalMediaSD, R"("installationState":1)", 0},
      {"not installed", kExternalMediaSD, R"("installationState":0,)" + both, 0},
      {"a name leaving the storage is not asked about", kExternalMediaSD,
       R"("installationState":1,"filesToRemove":[{"fileName":"../NAVIGATOR/map/both.img","sizeInBytes":1}])", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto device = navigator();
    device->setExternalMediaType(row.mediaType);
    GetUpdatesResponse response(QList<UniversalMap>{mapOf(row.members)}, std::nullopt);
    helper(device)->markInstallationLocations(response, *device);
    EXPECT_EQ(response.maps()->first().installationLocation(), row.location);
  }
}

TEST_F(UniversalMapHelperTest, UpdateSizesPerStorage) {
  insertCard();
  put(QStringLiteral("map/old.img"), 3000);
  put(QStringLiteral("map/big.img"), 9000);
  putOnCard(QStringLiteral("card/old.img"), 4000);
  putOnCard(QStringLiteral("map/old.img"), 500);
  const auto device = navigator();
  struct Row {
    const char* name;
    QByteArray members;
    UniversalMapHelper::MapUpdateSize size;
  };
  const QList<Row> rows = {
      {"nothing preferred, nothing to remove", R"("installOptions":[{"isPreferred":false,"files":[]}])", {0, 0}},
      {"a new internal file", R"("installationLocation":0,)" + preferred(file("map/new.img", "", 1000)), {1000, 0}},
      {"a file without a deliverable of type 1 counts nothing", preferred(file("map/new.img", "", 1000, 2)), {0, 0}},
      {"a larger file replaced by a smaller one frees space", preferred(file("map/big.img", "", 1000)), {-8000, 0}},
      {"files to remove count as the device reports them",
       preferred(file("map/new.img", "", 1000)) + R"(,"filesToRemove":[{"fileName":"map/old.img","sizeInBytes":1}])",
       {-2000, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(helper(device)->getMapUpdateSize(mapOf(row.members), *device), row.size);
  }
  // A map on the card counts its files there under their external names, a file without one
  // inside, and its files to remove on the card.
  UniversalMap onCard =
      mapOf(preferred(file("map/old.img", "card/old.img", 6000) + "," + file("map/inside.img", "", 100)) +
            R"(,"filesToRemove":[{"fileName":"map/old.img","sizeInBytes":1}])");
  onCard.setInstallationLocation(2);
  EXPECT_EQ(helper(device)->getMapUpdateSize(onCard, *device),
            (UniversalMapHelper::MapUpdateSize{100, 6000 - 4000 - 500}));
}

TEST_F(UniversalMapHelperTest, FreeSpaceLessTheReserveAndTheSpaceCheck) {
  insertCard();
  const auto device = navigatorWithReserve(5000);
  ASSERT_EQ(device->reservedSpace(), 5000u);
  const auto helper = this->helper(device);
  const ClientDevice client = device->clientDevice();
  struct Row {
    quint64 freeInternal;
    qint32 location;
    quint64 expected;
  };
  for (const Row& row : {Row{12000, 1, 7000}, Row{5000, 1, 0}, Row{4000, 1, 0}, Row{12000, 2, 3000}, Row{12000, 0, 0},
                         Row{12000, 3, 0}}) {
    SCOPED_TRACE(row.location);
    script->freeInternal = row.freeInternal;
    script->freeSD = 3000;
    EXPECT_EQ(helper->getFreeSpaceByInstallationLocation(row.location, client), row.expected);
  }
  // A device the service does not know has no space at all.
  ClientDevice::Fields strangerFields = client.fields();
  strangerFields.unitID = client.unitID() + 1;
  const ClientDevice stranger(strangerFields);
  EXPECT_EQ(helper->getFreeSpaceByInstallationLocation(1, stranger), 0u);

  script->freeInternal = 6000;  // 1000 above the reserve
  script->freeSD = 3000;
  UniversalMap inside = mapOf(preferred(file("map/new.img", "", 1000)));
  UniversalMap onCard = mapOf(preferred(file("map/new.img", "map/new.img", 3000)));
  onCard.setInstallationLocation(2);
  auto groupOf = [](const QList<UniversalMap>& maps) {
    MutableUpdateGroup group;
    group.setUniversalMapUpdates(maps);
    return group;
  };
  EXPECT_TRUE(helper->enoughSpaceCheck(groupOf({}), client));
  EXPECT_TRUE(helper->enoughSpaceCheck(groupOf({}), stranger));  // nothing needed always fits
  EXPECT_TRUE(helper->enoughSpaceCheck(groupOf({inside, onCard}), client));
  UniversalMap more = mapOf(preferred(file("map/more.img", "", 1)));
  EXPECT_FALSE(helper->enoughSpaceCheck(groupOf({inside, more}), client));
  EXPECT_FALSE(helper->enoughSpaceCheck(groupOf({onCard, onCard}), client));
  EXPECT_FALSE(helper->enoughSpaceCheck(groupOf({inside}), stranger));
}

TEST_F(UniversalMapHelperTest, ADeviceBlockedTwiceIsFreedByOneDisconnect) {
  const auto device = navigator();
  const auto helper = this->helper(device);
  EXPECT_TRUE(helper->canStartUniversalMapUpdate(*device));
  helper->blockDevice(*device);
  helper->blockDevice(*device);
  EXPECT_FALSE(helper->canStartUniversalMapUpdate(*device));

  // Another device's departure and a departure of nothing change nothing.
  devmgrtest::ModelValues values;
  values.unitID = sample_navigator::kUnitId + 1;
  values.model = sample_navigator::kModel;
  values.mountPoint = MassStorageMountPoint::create(QUrl::fromLocalFile(volumes.makeVolume(QStringLiteral("OTHER"))));
  const auto other = XMLDevice::initWithDevice(devmgrtest::makeModel(values));
  helper->deviceDisconnected(other);
  helper->deviceDisconnected(nullptr);
  EXPECT_FALSE(helper->canStartUniversalMapUpdate(*device));
  EXPECT_TRUE(helper->canStartUniversalMapUpdate(*other));

  helper->deviceDisconnected(device);
  EXPECT_TRUE(helper->canStartUniversalMapUpdate(*device));
}

// The departure of a blocked device frees it however it is heard: without its mount point (gone
// as the volume was unmounted) or at another one. Plugged in again where it was, it is free.
TEST_F(UniversalMapHelperTest, ADeviceIsFreedByItsDisconnectWhereverItWasMounted) {
  const auto device = navigator();
  const auto helper = this->helper(device);
  const MountPointPtr mounted = device->mountPoint();
  ASSERT_TRUE(mounted);
  const MountPointPtr elsewhere =
      MassStorageMountPoint::create(QUrl::fromLocalFile(volumes.makeVolume(QStringLiteral("ELSEWHERE"))));
  for (const MountPointPtr& heardAt : {MountPointPtr(), elsewhere}) {
    SCOPED_TRACE(heardAt ? "heard at another mount point" : "heard without a mount point");
    device->setMountPoint(mounted);
    helper->blockDevice(*device);
    EXPECT_FALSE(helper->canStartUniversalMapUpdate(*device));
    device->setMountPoint(heardAt);
    helper->deviceDisconnected(device);
    device->setMountPoint(mounted);
    EXPECT_TRUE(helper->canStartUniversalMapUpdate(*device)) << "the device stays blocked after its disconnect";
  }
}

}  // namespace
