// The headless models behind My Maps: observable values and their binding convention, the
// space projection of map choices over the fake service's file answers, the check-box logic
// of one map row, and the My Maps model over the fake service.

#include "client/UI/OptionalMaps/MapItemViewModel.h"
#include "client/UI/OptionalMaps/MyMapsViewModel.h"
#include "client/UI/OptionalMaps/UniversalMapProjection.h"
#include "client/UI/Util/Observable.h"
#include "client/tests/MyMapsFixtures.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "core/device/ClientDevice.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using Call = std::pair<int, int>;  // (old, new)

TEST(ObservableTest, BindingCallsEveryListenerBoundSoFar) {
  Observable<int> value(7);
  QList<Call> first, second;
  value.bind([&](int o, int n) { first.append({o, n}); });
  EXPECT_EQ(first, (QList<Call>{{7, 7}}));
  value.bind({});  // an absent listener keeps its place and is skipped
  value.bind([&](int o, int n) { second.append({o, n}); });
  EXPECT_EQ(first, (QList<Call>{{7, 7}, {7, 7}, {7, 7}}));
  EXPECT_EQ(second, (QList<Call>{{7, 7}}));
  value.setValue(7);  // an equal value notifies too
  EXPECT_EQ(first.last(), (Call{7, 7}));
  EXPECT_EQ(second.size(), 2);
}

TEST(ObservableTest, NestedWriteRunsItsPassBeforeTheOuterPassGoesOn) {
  Observable<int> value(0);
  QStringList log;
  value.bind([&](int o, int n) {
    log << QStringLiteral("A %1->%2").arg(o).arg(n);
    if (n == 1) value.setValue(2);
  });
  value.bind([&](int o, int n) { log << QStringLiteral("B %1->%2").arg(o).arg(n); });
  log.clear();
  value.setValue(1);
  EXPECT_EQ(log, (QStringList{"A 0->1", "A 1->2", "B 1->2", "B 0->2"}));
}

TEST(ObservableTest, ListenerBoundDuringAPassWaitsForTheNextPass) {
  Observable<int> value(0);
  int lateCalls = 0;
  bool bound = false;
  value.bind([&](int, int n) {
    if (n == 1 && !bound) {
      bound = true;
      value.bind([&](int, int) { ++lateCalls; });  // its own bind calls it once
    }
  });
  value.setValue(1);
  EXPECT_EQ(lateCalls, 1);
  value.setValue(2);
  EXPECT_EQ(lateCalls, 2);
}

TEST(ObservableTest, InPlaceChangeIsOneWriteWithTheFormerList) {
  Observable<QList<int>> list({1});
  QList<std::pair<QList<int>, QList<int>>> calls;
  list.bind([&](const QList<int>& o, const QList<int>& n) { calls.append({o, n}); });
  calls.clear();
  list.modify([](QList<int>& l) { l.append(2); });
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].first, (QList<int>{1}));
  EXPECT_EQ(calls[0].second, (QList<int>{1, 2}));
}

TEST(ObservableTest, PagesRunTheirHandlerLaterOncePerNotificationWithTheLatestState) {
  Observable<int> value(0);
  QList<int> seen;
  auto context = std::make_unique<QObject>();
  bindOnMain(value, context.get(), [&] { seen << value.value(); });
  value.setValue(1);
  value.setValue(2);
  EXPECT_TRUE(seen.isEmpty());
  QCoreApplication::processEvents();
  EXPECT_EQ(seen, (QList<int>{2, 2, 2}));
  value.setValue(3);
  context.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(seen.size(), 3);
}

// ---- Projection

constexpr quint32 kUnit = 3902;

std::shared_ptr<const ClientDevice> sampleDevice() {
  ClientDevice::Fields f;
  f.unitID = kUnit;
  f.name = QStringLiteral("Forelan 245");
  f.model = QStringLiteral("Forelan 245");
  return std::make_shared<const ClientDevice>(ClientDevice(f));
}

QJsonObject content(const QString& name, const QString& external, qint64 size) {
  return QJsonObject{{"fileName", name},
                     {"externalFileName", external},
                     {"deliverableOptions", QJsonArray{QJsonObject{{"type", 1}, {"sizeInBytes", size}}}}};
}

QJsonObject option(const QString& name, bool preferred, const QJsonArray& files) {
  return QJsonObject{{"displayName", name}, {"isPreferred", preferred}, {"files", files}};
}

UniversalMap universalMap(const QJsonArray& options, const QStringList& removes = {}, bool canUninstall = true) {
  QJsonArray filesToRemove;
  for (const QString& r : removes) filesToRemove.append(QJsonObject{{"fileName", r}});
  return UniversalMap::fromJson(QJsonObject{{"displayName", "TopoActive Europe"},
                                            {"mapType", "Topo"},
                                            {"canUninstall", canUninstall},
                                            {"installOptions", options},
                                            {"filesToRemove", filesToRemove}});
}

// The device's files as the fake service reports them, by (volume, path).
class DeviceFilesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.setListening(true);
    ASSERT_TRUE(fake.setupConnection());
    ServiceClient::setShared(&fake);
    my_maps_fixtures::answerFileQueries(fake, files, kUnit);
  }
  void TearDown() override { ServiceClient::setShared(nullptr); }

  FakeIpcClient fake;
  my_maps_fixtures::DeviceFiles files;
  std::shared_ptr<const ClientDevice> device = sampleDevice();
};

using ProjectionTest = DeviceFilesFixture;

FileKey key(int volume, const char* path) { return FileKey{DestinationVolume(volume), QString::fromLatin1(path)}; }

TEST_F(ProjectionTest, EachActionCountsNewSizesAgainstWhatIsAlreadyThere) {
  files = {{{0, "old.img"}, 50}, {{1, "old.img"}, 70}, {{0, "topo.img"}, 30}, {{1, "ext/topo.img"}, 40}};
  const UniversalMap map = universalMap(
      {option("Europe", true, {content("topo.img", "ext/topo.img", 200), content("dem.img", "", 10)})}, {"old.img"});
  const MapInstallOption opt = map.installOptions().first();
  struct Case {
    const char* name;
    MapAction action;
    MapProjection expected;
  } cases[] = {
      {"left alone", MapAction::None, {{key(0, "old.img"), 0}, {key(1, "old.img"), 0}}},
      {"uninstall", MapAction::UninstallInternal, {{key(0, "old.img"), -50}, {key(1, "old.img"), -70}}},
      {"install internal",
       MapAction::InstallInternal,
       {{key(0, "old.img"), -50}, {key(1, "old.img"), -70}, {key(0, "topo.img"), 170}, {key(0, "dem.img"), 10}}},
      // A file without an external name stays on internal storage.
      {"move to card",
       MapAction::MoveToRemovable,
       {{key(0, "old.img"), -50}, {key(1, "old.img"), -70}, {key(1, "ext/topo.img"), 160}, {key(0, "dem.img"), 10}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UniversalMapProjection::Create(*device, map, opt, c.action), c.expected);
  }
}

TEST_F(ProjectionTest, AnotherDevicesFilesAndUnsizedContentAddNothing) {
  files = {{{0, "old.img"}, 50}};
  QJsonObject unsized{{"fileName", "x.img"}, {"deliverableOptions", QJsonArray{QJsonObject{{"type", 2}}}}};
  const UniversalMap map = universalMap({option("Europe", true, {unsized})}, {"old.img"});
  ClientDevice::Fields f;
  f.unitID = kUnit + 1;
  EXPECT_TRUE(
      UniversalMapProjection::Create(ClientDevice(f), map, map.installOptions().first(), MapAction::UninstallInternal)
          .isEmpty());
  EXPECT_EQ(UniversalMapProjection::Create(*device, map, map.installOptions().first(), MapAction::InstallInternal),
            (MapProjection{{key(0, "old.img"), -50}}));
}

TEST(CompositeProjectionTest, SharedFilesCountOnceAtTheirLargestChange) {
  // Row A updates (a.img +200, old.img -50); row B keeps old.img.
  const MapProjection a{{key(0, "a.img"), 200}, {key(0, "old.img"), -50}};
  const MapProjection b{{key(0, "old.img"), 0}};
  CompositeProjection composite;
  composite.add(a);
  composite.add(b);
  EXPECT_EQ(composite.totals(), (VolumeSizes{200, 0}));
  // A toggled off keeps old.img as well.
  EXPECT_EQ(composite.project(a, {{key(0, "old.img"), 0}}), (VolumeSizes{0, 0}));

  CompositeProjection both;
  both.add({{key(1, "c.img"), 300}});
  both.add({{key(1, "c.img"), 500}, {key(0, "d.img"), -20}});
  EXPECT_EQ(both.totals(), (VolumeSizes{-20, 500}));
  EXPECT_EQ(CompositeProjection().totals(), (VolumeSizes{0, 0}));
}

TEST(CompositeProjectionTest, ATotalEqualToTheFreeSpaceFits) {
  struct Case {
    qint64 total;
    quint64 free;
    bool exceeds;
  } cases[] = {
      {100, 100, false}, {101, 100, true}, {-5, 0, false}, {0, 0, false}, {INT64_MAX, quint64(INT64_MAX) + 1, false},
      {1, 0, true}};
  for (const auto& c : cases) EXPECT_EQ(exceedsFreeSpace(c.total, c.free), c.exceeds) << c.total << " " << c.free;
}

// ---- Map row

class MapRowTest : public DeviceFilesFixture, public SelectionListenerDelegate {
 protected:
  void refreshCompositeProjection() override { ++refreshes; }
  void updateHoverDelta() override { ++hovers; }

  std::unique_ptr<MapItemViewModel> row(qint32 location, bool reinstall = false, bool canUninstall = true) {
    UniversalMap map = universalMap({option("Europe", true, {content("topo.img", "ext/topo.img", 200)}),
                                     option("Alps", false, {content("alps.img", "ext/alps.img", 90)})},
                                    {}, canUninstall);
    map.setInstallationLocation(location);
    if (reinstall) {
      QJsonObject j{{"isReinstall", true},
                    {"canUninstall", canUninstall},
                    {"installOptions", QJsonArray{option("Europe", true, {content("topo.img", "", 200)})}}};
      map = UniversalMap::fromJson(j);
      map.setInstallationLocation(location);
    }
    return std::make_unique<MapItemViewModel>(device, map, this, nullptr, nullptr);
  }

  int refreshes = 0;
  int hovers = 0;
};

TEST_F(MapRowTest, BothCheckBoxActionsFollowTabStateAndChecks) {
  using T = MyMapsTabType;
  using A = MapAction;
  struct Case {
    const char* name;
    qint32 location;
    T tab;
    bool updateChecked;  // the update box ticked first (where the row offers one)
    MapState state;
    A main;
    A update;
  } cases[] = {
      {"not installed, internal", 0, T::internalStorage, false, MapState::NotInstalled, A::InstallInternal, A::None},
      {"not installed, card", 0, T::removableStorage, false, MapState::NotInstalled, A::InstallRemovable, A::None},
      {"internal map on its tab", 1, T::internalStorage, false, MapState::UpdateAvailableInternal, A::UninstallInternal,
       A::UpdateInternal},
      {"internal map on its tab, update ticked", 1, T::internalStorage, true, MapState::UpdateAvailableInternal,
       A::UninstallInternal, A::None},
      {"internal map on the card tab", 1, T::removableStorage, false, MapState::InstalledInternal, A::MoveToRemovable,
       A::None},
      {"card map on its tab", 2, T::removableStorage, false, MapState::UpdateAvailableRemovable, A::UninstallRemovable,
       A::UpdateRemovable},
      {"card map on the internal tab", 2, T::internalStorage, false, MapState::InstalledRemovable, A::MoveToInternal,
       A::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = row(c.location);
    r->setCurrentTab(c.tab);
    if (c.updateChecked) r->updateCheckSelectionChanged();
    EXPECT_EQ(r->mapState(), c.state);
    EXPECT_EQ(r->getCheckMapAction(), c.main);
    EXPECT_EQ(r->getCheckUpdateMapAction(), c.update);
  }
}

TEST_F(MapRowTest, ClicksChangeThePendingChoiceAndTellTheListener) {
  auto r = row(0);
  EXPECT_FALSE(r->isChecked.value());
  EXPECT_TRUE(r->canChangeRegion());
  r->selectionChanged();
  EXPECT_EQ(r->mapAction(), MapAction::InstallInternal);
  EXPECT_TRUE(r->isChecked.value());
  EXPECT_EQ(r->projection(), (MapProjection{{key(0, "topo.img"), 200}}));
  EXPECT_TRUE(r->altProjection().isEmpty());
  EXPECT_EQ(refreshes, 1);
  r->selectionChanged();
  EXPECT_EQ(r->mapAction(), MapAction::None);

  // A non-preferred region ends the update offer of an installed map.
  auto installed = row(1);
  EXPECT_TRUE(installed->isUpdate.value());
  ASSERT_TRUE(installed->altUpdateProjection().has_value());
  installed->updateCheckSelectionChanged();
  installed->updateCheckSelectionChanged();
  EXPECT_EQ(installed->mapAction(), MapAction::None);
  installed->regionChanged(installed->map().installOptions().at(1), MapAction::InstallInternal);
  EXPECT_FALSE(installed->isUpdate.value());
  EXPECT_FALSE(installed->altUpdateProjection().has_value());
  EXPECT_FALSE(row(1, true)->isUpdate.value());
}

TEST_F(MapRowTest, MovingToTheOtherStorageIsAsked) {
  ScriptedDialogRunner dialogs;
  auto r = row(1);
  r->setCurrentTab(MyMapsTabType::removableStorage);
  dialogs.answerAlerts({0, 1});
  r->selectionChanged();
  EXPECT_EQ(r->mapAction(), MapAction::None);
  EXPECT_FALSE(r->isChecked.value());
  r->selectionChanged();
  EXPECT_EQ(r->mapAction(), MapAction::MoveToRemovable);
  EXPECT_TRUE(r->isChecked.value());
  ASSERT_EQ(dialogs.alerts().size(), 2);
  EXPECT_EQ(dialogs.alerts()[0].messageKey, "MoveToRemovableStorageTitle");
  EXPECT_EQ(dialogs.alerts()[0].buttonKeys, (QStringList{"KeepOnMyDevice", "Move"}));
  const auto request = r->GetMapUpdateRequest();
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->storageLocation(), 2);
  EXPECT_FALSE(request->uninstall());
}

TEST_F(MapRowTest, ACheckedRowIsNeverDisabledForSpace) {
  struct Case {
    qint32 location;
    bool canUninstall;
    VolumeFlags oversize;
    bool disabled;
    const char* toolTip;
  } cases[] = {
      {0, true, {false, false}, false, ""},
      {0, true, {true, false}, true, "NotEnoughSpaceAvailableForMap"},
      {0, true, {false, true}, true, "NotEnoughSpaceAvailableForMap"},
      {1, true, {true, true}, false, ""},  // installed here, so checked
      {1, false, {false, false}, true, "MapRequiredForYourDevice"},
      // Required, but not on the device: there is nothing to keep, so it is chosen like any map.
      {0, false, {false, false}, false, ""},
      {0, false, {true, false}, true, "NotEnoughSpaceAvailableForMap"},
  };
  for (const auto& c : cases) {
    auto r = row(c.location, false, c.canUninstall);
    r->setWillSelectionCauseOversize(c.oversize);
    EXPECT_EQ(r->isDisabled.value(), c.disabled) << c.location << c.oversize[0] << c.oversize[1];
    EXPECT_EQ(r->toolTip(), QString::fromLatin1(c.toolTip));
  }
  auto r = row(0);
  r->setCurrentTab(MyMapsTabType::removableStorage);
  r->setWillSelectionCauseOversize({true, false});
  EXPECT_EQ(r->toolTip(), "UniversalMapSdStorageTooltip");
  r->setWillUpdateCauseOversize({false, true});
  EXPECT_TRUE(r->isUpdateCheckBoxDisabled.value());
}

TEST_F(MapRowTest, HoverPicksTheProjectionOfThePartUnderThePointer) {
  auto r = row(1);
  r->updateHoverChanged(true);
  EXPECT_EQ(r->hoverProjection(), r->altUpdateProjection());
  r->updateHoverChanged(false);
  r->primaryHoverChanged(true);
  EXPECT_EQ(r->hoverProjection(), std::optional<MapProjection>(r->altProjection()));
  r->primaryHoverChanged(false);
  EXPECT_FALSE(r->hoverProjection().has_value());
  EXPECT_EQ(hovers, 4);
}

// ---- My Maps view model

class MyMapsViewModelTest : public DeviceFilesFixture {
 protected:
  std::shared_ptr<MyMapsViewModel> open(qint32 externalMedia = 2) {
    ClientDevice::Fields f;
    f.unitID = kUnit;
    f.name = QStringLiteral("Forelan 245");
    f.externalMediaType = externalMedia;
    device = std::make_shared<const ClientDevice>(ClientDevice(f));
    auto model = std::make_shared<MyMapsViewModel>(device, fake, &banners,
                                                   [this](const QList<UniversalMapUpdate>& u, quint32 unit) {
                                                     applied = u;
                                                     appliedUnit = unit;
                                                   });
    model->start(model);
    return model;
  }
  // The model opened, its device's storage and then its maps answered.
  std::shared_ptr<MyMapsViewModel> openWith(const DeviceStorageInfo& storage, QList<UniversalMap> maps) {
    auto model = open();
    model->getDeviceStorageInfoForDeviceComplete(kUnit, storage);
    model->universalMapsAvailable(GetUpdatesResponse(std::move(maps), std::nullopt), kUnit);
    return model;
  }
  static UniversalMap typed(const QString& type, const QString& name, const QString& external, qint64 size,
                            qint32 location = 0) {
    UniversalMap map = UniversalMap::fromJson(
        QJsonObject{{"displayName", name},
                    {"mapType", type},
                    {"canUninstall", true},
                    {"installOptions", QJsonArray{option("All", true, {content(name + ".img", external, size)})}}});
    map.setInstallationLocation(location);
    return map;
  }

  ostrel::uitest::ProgramBannerBar banners;
  QList<UniversalMapUpdate> applied;
  quint32 appliedUnit = 0;
};

TEST_F(MyMapsViewModelTest, AFreshModelLoadsWithThePlaceholderBar) {
  auto model = open();
  EXPECT_TRUE(model->isLoading.value());
  EXPECT_EQ(model->tabList, (QList<MyMapsTabType>{MyMapsTabType::internalStorage}));
  EXPECT_EQ(model->superBarViewModel.superBarDataInfos.value(),
            (QList<SuperBarDataInfo>{{"Bytes", 2000000000, 95000000, 155500000, 1749500000, 0}}));
  EXPECT_EQ(fake.count("startGetDeviceStorageInfoForDevice:"), 1);
  model->getDeviceStorageInfoForDeviceComplete(kUnit + 1, DeviceStorageInfo(1000, 2000, 0, 0, false));
  EXPECT_FALSE(model->storageInfo().has_value());
  EXPECT_EQ(fake.count("checkUniversalMapsForDevice:"), 0);
  model->getDeviceStorageInfoForDeviceComplete(kUnit, DeviceStorageInfo(1000, 2000, 0, 0, false));
  EXPECT_EQ(fake.count("checkUniversalMapsForDevice:"), 1);
  model->universalMapsAvailable(std::nullopt, kUnit);
  EXPECT_FALSE(model->isLoading.value());
  EXPECT_TRUE(model->categories.value().isEmpty());
}

TEST_F(MyMapsViewModelTest, AnotherDevicesMapsAreNotShown) {
  auto model = open();
  model->universalMapsAvailable(GetUpdatesResponse(QList<UniversalMap>{typed("Topo", "Alps", "", 10)}, std::nullopt),
                                kUnit + 1);
  EXPECT_TRUE(model->isLoading.value()) << "still waiting for its own device's answer";
  EXPECT_TRUE(model->maps().isEmpty());
  model->universalMapsAvailable(GetUpdatesResponse(QList<UniversalMap>{typed("Topo", "Alps", "", 10)}, std::nullopt),
                                kUnit);
  EXPECT_FALSE(model->isLoading.value());
  EXPECT_EQ(model->maps().size(), 1);
}

TEST_F(MyMapsViewModelTest, CategoriesSortByCodePointsAndTabsFollowTheMedia) {
  const QList<UniversalMap> maps{typed("Topo", "Alps", "", 10), typed("roads", "Roads", "", 10),
                                 typed("Topo", "Pyrenees", "ext/p.img", 10),
                                 typed(QString::fromUtf8("E\u0301cole"), "Eco", "", 1)};
  struct Case {
    qint32 media;
    int tabs;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}};
  for (const auto& c : cases) {
    auto model = open(c.media);
    model->universalMapsAvailable(GetUpdatesResponse(maps, std::nullopt), kUnit);
    EXPECT_EQ(model->tabList.size(), c.tabs) << c.media;
    QStringList names;
    for (const auto& category : model->categories.value()) names << category->displayName();
    // Decomposed "É" composes to U+00C9, after every ASCII letter.
    EXPECT_EQ(names, (QStringList{"Topo (0)", "roads (0)", QString::fromUtf8("E\u0301cole (0)")}));
  }
}

TEST_F(MyMapsViewModelTest, TheCardTabAsksForACardAndListsOnlyRowsThatCanGoThere) {
  auto model = openWith(DeviceStorageInfo(1000, 2000, 0, 0, false),
                        {typed("Topo", "Alps", "", 10), typed("Topo", "Pyrenees", "ext/p.img", 10)});
  model->FilterMapsForSelectedCategory(model->categories.value().first());
  EXPECT_EQ(model->filteredMaps.value().size(), 2);
  model->tabSelected(MyMapsTabType::removableStorage);
  EXPECT_TRUE(model->isInsertSDShown.value());
  EXPECT_EQ(model->filteredMaps.value().size(), 2);  // unchanged without a card
  model->tabSelected(MyMapsTabType::internalStorage);
  EXPECT_FALSE(model->isInsertSDShown.value());
  model->getDeviceStorageInfoForDeviceComplete(kUnit, DeviceStorageInfo(1000, 2000, 500, 4000, true));
  model->tabSelected(MyMapsTabType::removableStorage);
  EXPECT_FALSE(model->isInsertSDShown.value());
  ASSERT_EQ(model->filteredMaps.value().size(), 1);
  EXPECT_EQ(model->filteredMaps.value().first()->map().displayName(), "Pyrenees");
}

TEST_F(MyMapsViewModelTest, ChoicesProjectOntoTheBarAndTheApplyButton) {
  auto model = openWith(DeviceStorageInfo(300, 2000, 0, 0, false),
                        {typed("Topo", "Alps", "", 300), typed("Topo", "Pyrenees", "", 301)});
  EXPECT_FALSE(model->existsPendingChanges.value());
  EXPECT_EQ(model->superBarViewModel.superBarDataInfos.value(),
            (QList<SuperBarDataInfo>{{"Bytes", 2000, 1700, 0, 300, 0}}));
  const MapRowPtr alps = model->maps().at(0), pyrenees = model->maps().at(1);
  EXPECT_FALSE(alps->isDisabled.value());  // exactly the free space fits
  EXPECT_TRUE(pyrenees->isDisabled.value());
  alps->primaryHoverChanged(true);
  EXPECT_EQ(model->hoverDelta(), (VolumeSizes{300, 0}));
  alps->selectionChanged();
  alps->primaryHoverChanged(false);
  EXPECT_EQ(model->hoverDelta(), (VolumeSizes{0, 0}));
  EXPECT_TRUE(model->existsPendingChanges.value());
  EXPECT_EQ(model->superBarViewModel.superBarDataInfos.value().first().availableSize, 0);
  EXPECT_EQ(banners.currentNotification(), nullptr);
  model->applyChanges();
  ASSERT_EQ(applied.size(), 1);
  EXPECT_EQ(applied.first().storageLocation(), 1);
  EXPECT_EQ(appliedUnit, kUnit);
}

TEST_F(MyMapsViewModelTest, TheSpaceTestWantsRoomOnEveryVolumeAChoiceGrows) {
  auto model = openWith(DeviceStorageInfo(100, 2000, 1000, 4000, true), {typed("Topo", "Alps", "ext/alps.img", 10)});
  const UniversalMap& alps = model->maps().first()->map();
  struct Case {
    const char* name;
    MapProjection projection;
    bool fits;
  } cases[] = {
      {"room on the card", {{key(1, "ext/alps.img"), 200}}, true},
      {"internal storage full although the card has room",
       {{key(1, "ext/alps.img"), 200}, {key(0, "alps.img"), 150}},
       false},
      {"frees space", {{key(0, "alps.img"), -50}}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(model->enoughSpaceAvailableForMap(alps, c.projection), c.fits) << c.name;
  const UniversalMap copy = alps;  // rows are found by identity
  EXPECT_FALSE(model->enoughSpaceAvailableForMap(copy, {}));
}

TEST_F(MyMapsViewModelTest, ChoicesThatDoNotFitRaiseTheBannerAndBlockApplying) {
  auto model = openWith(DeviceStorageInfo(100, 2000, 0, 0, false), {typed("Topo", "Alps", "", 300)});
  const MapRowPtr alps = model->maps().first();
  alps->regionChanged(alps->installOption.value(), MapAction::InstallInternal);
  ASSERT_NE(banners.currentNotification(), nullptr);
  EXPECT_TRUE(model->hasErrors);
  EXPECT_FALSE(model->existsPendingChanges.value());
  EXPECT_EQ(model->superBarViewModel.superBarDataInfos.value().first().availableSize, -200);
  alps->regionChanged(alps->installOption.value(), MapAction::None);
  EXPECT_EQ(banners.currentNotification(), nullptr);
  EXPECT_FALSE(model->hasErrors);
}

}  // namespace
