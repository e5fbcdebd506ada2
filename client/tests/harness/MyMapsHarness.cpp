#include "client/tests/harness/MyMapsHarness.h"

#include "client/UI/OptionalMaps/ApplyChangesViewController.h"
#include "client/UI/OptionalMaps/MapDetailsViewController.h"
#include "client/UI/OptionalMaps/MapSpaceWindows.h"
#include "client/UI/OptionalMaps/MyMapsViewController.h"
#include "client/UI/OptionalMaps/OptionalMapsTransferErrorController.h"
#include "client/UI/OptionalMaps/SelectRegionWindowController.h"
#include "client/UI/OptionalMaps/UniversalMapOptionsViewController.h"
#include "client/UI/Shared/CoveragePreviewLoader.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/tests/MyMapsFixtures.h"

#include <QCoreApplication>

namespace my_maps_harness {

using namespace my_maps_fixtures;

namespace {

const QStringList kScenes{"MyMapsViewController",        "SelectRegionWindowController",
                          "MapCoverageWindowController", "ManageMapSpaceWindowController",
                          "ApplyChangesViewController",  "OptionalMapsTransferErrorController",
                          "MapDetailsViewController",    "UniversalMapOptionsViewController"};

// Reads nothing: the pictures of our own drawing stand in.
CoveragePreviewLoader& loader() {
  static CoveragePreviewLoader* instance = new CoveragePreviewLoader(QStringList{});
  return *instance;
}

UniversalMapUpdate change(const UniversalMap& map, qint32 target, bool uninstall = false) {
  return UniversalMapUpdate(map, map.installOptions().value(0), target, uninstall);
}

// The changes of a run: the Alps onto the card, the Pyrenees off the device, the trails added.
QList<UniversalMapUpdate> sampleChanges() {
  const QList<UniversalMap> shop = navigatorShop();
  return {change(shop.at(0), 2), change(shop.at(1), 1, true), change(shop.at(3), 1)};
}

std::shared_ptr<MyMapsViewModel> loadedModel(FakeIpcClient& fake, BannerBar& banners) {
  auto model = std::make_shared<MyMapsViewModel>(navigator(), fake, &banners, nullptr);
  model->getDeviceStorageInfoForDeviceComplete(kNavigator, navigatorStorage());
  model->universalMapsAvailable(GetUpdatesResponse(navigatorShop(), std::nullopt), kNavigator);
  return model;
}

}  // namespace

bool isMyMapsScene(const QString& pageClass) { return kScenes.contains(pageClass); }

void answerFor(FakeIpcClient& fake) {
  ServiceClient::setShared(&fake);
  static const DeviceFiles files = navigatorFiles();
  answerFileQueries(fake, files);
}

std::unique_ptr<QDialog> makeScene(const QString& pageClass, FakeIpcClient& fake, NavigationController& navigation,
                                   BannerBar& banners) {
  const auto device = navigator();
  if (pageClass == QLatin1String("MyMapsViewController")) {
    auto model = std::make_shared<MyMapsViewModel>(device, fake, &banners, nullptr);
    model->start(model);
    navigation.setViewControllers({new MyMapsViewController(model, fake, &banners, &loader())}, false);
    return nullptr;
  }
  if (pageClass == QLatin1String("SelectRegionWindowController")) {
    static std::shared_ptr<MyMapsViewModel> model;
    model = loadedModel(fake, banners);
    const MapRowPtr alps = model->maps().first();
    return std::make_unique<SelectRegionWindowController>(alps, alps->installOption.value(), model.get(), model.get(),
                                                          MyMapsTabType::internalStorage, &loader());
  }
  if (pageClass == QLatin1String("MapCoverageWindowController"))
    return std::make_unique<MapCoverageWindowController>(QStringLiteral("https://maps.example.test/preview/alps.png"),
                                                         &loader());
  if (pageClass == QLatin1String("ManageMapSpaceWindowController"))
    return std::make_unique<ManageMapSpaceWindowController>();
  if (pageClass == QLatin1String("OptionalMapsTransferErrorController"))
    return std::make_unique<OptionalMapsTransferErrorController>(sampleChanges(), device, banners, navigation, fake);
  if (pageClass == QLatin1String("ApplyChangesViewController")) {
    navigation.setViewControllers(
        {new ApplyChangesViewController(navigation, banners, sampleChanges(), fake, kNavigator, device)}, false);
    return nullptr;
  }
  MutableUpdateGroup group;
  group.setDeviceId(kNavigator);
  group.setUniversalMapReinstalls(navigatorShop());
  if (pageClass == QLatin1String("MapDetailsViewController")) {
    navigation.setViewControllers({new MapDetailsViewController(group, navigation, banners, false, fake)}, false);
    return nullptr;
  }
  navigation.setViewControllers(
      {new UniversalMapOptionsViewController(navigatorShop().first(), group, navigation, banners, fake, device)},
      false);
  return nullptr;
}

void afterShown(FakeIpcClient& fake) {
  fake.fire([](IPCClientListener& l) { l.getDeviceStorageInfoForDeviceComplete(kNavigator, navigatorStorage()); });
  fake.fire([](IPCClientListener& l) {
    l.universalMapsAvailable(GetUpdatesResponse(navigatorShop(), std::nullopt), kNavigator);
  });
}

}  // namespace my_maps_harness
