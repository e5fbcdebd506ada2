// Every record that crosses the IPC connection, written and read back: each field set, optional
// fields absent, mutable forms arriving as their immutable classes.

#include "core/IPC/ServiceStatus.h"
#include "core/IPC/SharedRecords.h"
#include "core/Zantrio/ZantrioRecords.h"
#include "core/device/ClientDevice.h"
#include "core/notifications/DodozeNotification.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/sync/UploadRecords.h"
#include "core/tests/RecordFixtures.h"
#include "core/tests/RoundTrip.h"
#include "core/updates/DeviceStatus.h"
#include "core/updates/Garage.h"
#include "core/updates/SoftwareRequests.h"
#include "core/updates/UpdateGroup.h"
#include "platform/URLErrors.h"
#include "platform/VastelErrors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

class RecordRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override { registerSharedRecordClasses(); }
};

MutableUpdateGroup fullUpdateGroup() {
  MutableUpdateGroup group;
  group.setDeviceId(77);
  const AnyUpdateKey mapKey(GenericUpdateKey(QStringLiteral("map-2024"), kUpdateTypeDeviceMap));
  group.setMapUpdates({{mapKey, QVariant::fromValue(Hyperlink(QStringLiteral("map"), QStringLiteral("u")))}});
  group.setMapExpirationDate(QDateTime::fromMSecsSinceEpoch(1800000000000, Qt::UTC));
  group.setMapReinstalls(
      {{AnyUpdateKey(GenericUpdateKey(QStringLiteral("re"), 2)), QVariant(QStringLiteral("reinstall"))}});
  group.setMapsForSale({PurchasableMap::withPartNumber(QStringLiteral("010-EUROPE"), QStringLiteral("Europe"))});
  group.setComputerOnlyUpdates({{AnyUpdateKey(GenericUpdateKey(QStringLiteral("c1"), 16)), QVariant(1)}});
  group.setComputerOnlyReinstalls({{AnyUpdateKey(GenericUpdateKey(QStringLiteral("c2"), 16)), QVariant(2)}});
  group.setComputerAndDeviceUpdates({{AnyUpdateKey(GenericUpdateKey(QStringLiteral("c3"), 16)), QVariant(3)}});
  const GenericUpdateKey queued(QStringLiteral("msg-1"), kUpdateTypeSyncQueue);
  group.setKinexaQueue({{queued, SyncUpdate(queued, QStringLiteral("Workout"), {QStringLiteral("Run")}, std::nullopt,
                                            QStringLiteral("FIT_TYPE_5"), 42)}});
  group.setZantrioAppUpdates({{AnyUpdateKey(GenericUpdateKey(QStringLiteral("app"), kUpdateTypeApp)), QVariant(true)}});
  const FirmwareUpdate recommended = firmware(QStringLiteral("006-B1"), 1000);
  group.setRecommendedFirmware({{recommended.updateKey(), recommended}});
  const FirmwareUpdate optional = firmware(QStringLiteral("006-B2"), 5, kSeverityOptional);
  group.setOptionalFirmware({{optional.updateKey(), optional}});
  MutableLanguagePackUpdate pack(QStringLiteral("de_DE"));
  pack.addFirmwareUpdate(firmware(QStringLiteral("006-B3"), 10));
  group.setLanguagePacks({{pack.updateKey(), pack}});
  group.setMapCheckDate(QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC));
  group.setFirmwareCheckDate(QDateTime::fromMSecsSinceEpoch(1700000001000, Qt::UTC));
  group.setPartialMaps(true);
  group.setSoftwareReinstalls({{optional.updateKey(), optional}});
  group.setRejectedMaps({{mapKey, QVariant(QStringLiteral("declined"))}});
  group.setSoundFiles({{recommended.updateKey(), recommended}});
  group.setSafetyCameraUpdates(
      {{AnyUpdateKey(GenericUpdateKey(QStringLiteral("cam"), kUpdateTypeSafetyCamera)), QVariant(5)}});
  group.setDlcUpdates({{AnyUpdateKey(GenericUpdateKey(QStringLiteral("dlc"), kUpdateTypeDLC)), QVariant(6)}});
  group.setUniversalMapUpdates(
      {UniversalMap::fromJson(QJsonObject{{QStringLiteral("displayName"), QStringLiteral("um1")}})});
  group.setUniversalMapReinstalls(
      {UniversalMap::fromJson(QJsonObject{{QStringLiteral("displayName"), QStringLiteral("um2")}})});
  return group;
}

// Each value a progress info holds, as the untyped dictionary held it on the wire and typed.
struct InfoValues {
  QVariantMap untyped;
  ProgressInfo typed;
};

InfoValues everyInfoValue(const OperationToken& token) {
  const DFMediaItem song(QStringLiteral("Song"), QStringLiteral("Artist"), QStringLiteral("Album"),
                         QStringLiteral("Pop"), 215, 3, QStringLiteral("/Music/song.mp3"),
                         DFMediaItem::kCategoryPodcast, QDateTime::fromMSecsSinceEpoch(1600000000000, Qt::UTC),
                         4000000);
  const DFPlaylistMediaItem playlist(QStringLiteral("Mix"), {song}, 12);
  const Error full = vastelError(kVastelDeviceSpaceError, QStringLiteral("The device is full"));
  const TransferableMediaItem sent(MediaItem::initWithDFMediaItem(song), TransferableMediaItem::kDeviceFull, full);
  const ImmutableInstallOption option(kInstallTypeChooseSmallerRegion, 1000, 0);
  const Prerequisite insertSd = Prerequisite::createInsertSd(4000000000ull, 0, 0, QStringLiteral("010-EU"));
  UniversalMapUpdate update;
  update.setMap(UniversalMap::fromJson(QJsonObject{{QStringLiteral("displayName"), QStringLiteral("Alps")}}));
  update.setStorageLocation(2);
  const SdCardMap card = SdCardMap::fromJson(QJsonObject{{QStringLiteral("displayName"), QStringLiteral("Lakes")}});
  SyncFile activity(QStringLiteral("Run"), 4);
  activity.setStatus(kSyncFileStatusUploaded);
  const InstallDLCResponse waiting(token, {insertSd});
  const auto key = [](const char* name) { return QString::fromLatin1(name); };
  InfoValues v;
  v.untyped = {
      {key(kProgressErrorKey), QVariant::fromValue(full)},
      {key(kProgressResponseKey), QVariant::fromValue(BackupResult(12, 1, 2, 1000000))},
      {key(kProgressAppFileSizeKey), quint64(5368709120ull)},
      {key(kProgressMediaItemsKey), QVariantList{QVariant::fromValue(song)}},
      {key(kProgressPlaylistMediaItemsKey), QVariantList{QVariant::fromValue(playlist)}},
      {key(kProgressCompletedTransfersKey), quint64(3)},
      {key(kProgressTransferableMediaItemsKey), QVariantList{QVariant::fromValue(sent)}},
      {key(kProgressInstallOptionsKey), QVariantList{QVariant::fromValue(option)}},
      {key(kProgressRequiredSoftwareStatusKey), quint64(ContinueRequiredSoftwareRequest::kDeleteGolfMaps)},
      {key(kProgressHasPendingSoftwareUpdatesKey), true},
      {key(kProgressMapPrerequisitesKey), QVariantList{QVariant::fromValue(insertSd)}},
      {key(kProgressDLCPrerequisitesKey), QVariant::fromValue(waiting)},
      {key(kProgressAllMapsKey), QVariantList{QVariant::fromValue(update), QVariant::fromValue(update)}},
      {key(kProgressFailedMapsKey), QVariantList{QVariant::fromValue(update)}},
      {key(kProgressSuccessfulMapsKey), QVariantList{QVariant::fromValue(update.map())}},
      {key(kProgressFailedMapKey), QVariant::fromValue(card)},
      {key(kProgressSyncUploadFileKey), QVariantList{QVariant::fromValue(activity)}},
      {key(kProgressSyncUploadSentKey), qint32(1)},
      {key(kProgressSyncUploadSetAsideKey),
       QVariantList{QVariantMap{{key(kSetAsideNameKey), QStringLiteral("A1.FIT")},
                                {key(kSetAsideReasonKey), QStringLiteral("Duplicate")},
                                {key(kSetAsideNewKey), true}}}},
      {key(kProgressSyncFileTypeKey), qint32(4)},
      {key(kProgressSyncIsLocalFileKey), false},
  };
  v.typed = ProgressInfo{
      .error = full,
      .response = BackupResult(12, 1, 2, 1000000),
      .appFileSize = 5368709120ull,
      .mediaItems = QList{song},
      .playlistMediaItems = QList{playlist},
      .completedTransfers = 3,
      .transferableMediaItems = QList{sent},
      .installOptions = QList{option},
      .requiredSoftwareStatus = ContinueRequiredSoftwareRequest::kDeleteGolfMaps,
      .hasPendingSoftwareUpdates = true,
      .mapPrerequisites = QList{insertSd},
      .dlcPrerequisites = waiting,
      .allMaps = QList{update, update},
      .failedMaps = QList{update},
      .successfulMaps = QList{update.map()},
      .failedMap = card,
      .syncUploadFiles = QList{activity},
      .syncUploadSent = 1,
      .syncUploadSetAside = QList{SetAsideUpload{QStringLiteral("A1.FIT"), QStringLiteral("Duplicate"), true}},
      .syncFileType = 4,
      .syncIsLocalFile = false,
  };
  return v;
}

DeviceOpProgress progressWithFullInfo(const OperationToken& token) {
  MutableDeviceOpProgress progress(token);
  progress.setPhase(kPhaseFailed);
  progress.setInfo(everyInfoValue(token).typed);
  return progress;
}

// A progress record written field by field, with `info` as its info's dictionary.
QByteArray progressWithInfoDictionary(const OperationToken& token, const QVariantMap& info) {
  Coder coder;
  EXPECT_TRUE(coder.beginRecord(QByteArrayView(DeviceOpProgress::kClassName)));
  coder.encodeRecord(token);
  coder.encodeString(QStringLiteral("Install"));
  coder.encodeInt(kPhasePreparing);
  coder.encodeUint64(kBarrierInstallOptionsRequested);
  coder.encodeDictionary(info);
  coder.encodeDouble(0.5);
  coder.encodeDouble(-1);
  coder.encodeDouble(0);
  coder.endRecord();
  EXPECT_FALSE(coder.hasError());
  return coder.data();
}

TEST_F(RecordRoundTrip, EveryCodedRecord) {
  const OperationToken token(QStringLiteral("Software-006-B1-7"), kOperationTypeSoftwareUpdate);
  MutableDeviceOpProgress progress(token);
  progress.setDisplayName(QStringLiteral("Software"));
  progress.setPhase(kPhaseCopying);
  progress.setBarriers(kBarrierDeviceRestart | kBarrierWaitingForReconnection);
  progress.setInfo(ProgressInfo{.installOptions = QList{ImmutableInstallOption(kInstallTypeInternalWithSD, 1, 2, 3)}});
  progress.setPercentComplete(0.25);
  progress.setTimeRemaining(12.5);
  progress.setCurrentTransferRate(800);

  MutableServiceStatus status;
  status.setIsLoadingDevices(true);
  status.setUpdateStatus(1);

  MutableDeviceStatus failed;
  failed.setState(kDeviceStatusCheckFailed);
  failed.setCheckError(Error::errorWithDomain(QString::fromLatin1(kHttpStatusCodeErrorDomain),
                                              kHttpStatusServiceUnavailable, QStringLiteral("Busy")));

  AppUpdateProgress ready;
  ready.setState(kAppUpdateReady);
  ready.setPercentDownloaded(100);
  ready.setUserInfo(AppUpdateInfo{QStringLiteral("2.1"), true});

  const ClientDevice device(fullDeviceFields());
  const ClientDeviceInfo info = ClientDeviceInfo::fromDeviceInfo(device, kMountTypeAntFS, true);

  DodozeModeMemoryRegion region;
  region.regionId = 14;
  region.currentPartNumber = QStringLiteral("006-B1");
  region.expectedPartNumber = QStringLiteral("006-B2");
  region.regionDescription = QStringLiteral("Main");
  region.setCombinedVersion(1205);
  region.applyStateCode(DodozeModeMemoryRegion::kStateRemovable);
  region.applyStateCode(DodozeModeMemoryRegion::kStateInProgress);
  DodozeModeInventory inventory;
  inventory.memoryRegions = {region, region};

  UpdateFile file;
  file.setPartNumber(QStringLiteral("006-B1"));
  file.setFilePath(QStringLiteral("Dodoze"));
  file.setFileName(QStringLiteral("GUPDATE.GCD"));
  file.setFileDescription(QStringLiteral("Main"));
  file.setVersionMajor(12);
  file.setVersionMinor(5);

  const DFMediaItem song(QStringLiteral("Song"), QStringLiteral("Artist"), QStringLiteral("Album"),
                         QStringLiteral("Pop"), 215, 3, QStringLiteral("/Music/song.mp3"),
                         DFMediaItem::kCategoryPodcast, QDateTime::fromMSecsSinceEpoch(1600000000000, Qt::UTC),
                         4000000);

  DodozeNotification notification;
  notification.title = QStringLiteral("New maps");
  notification.message = QStringLiteral("Europe 2025 is out");
  notification.link = Hyperlink(QStringLiteral("Read more"), QStringLiteral("https://example.com"));
  notification.level = DodozeNotification::kLevelImportant;
  notification.type = DodozeNotification::kTypeMapRelease;
  notification.unitId = 99;
  notification.sdUniqueId = QStringLiteral("SD-1");
  notification.deviceModel = QStringLiteral("Trailrunner");
  DodozeNotification bare;
  bare.title = QStringLiteral("Only a title");
  bare.unitId = 5;

  MutableLanguagePackUpdate pack(QStringLiteral("fr_FR"));
  pack.addFirmwareUpdate(firmware(QStringLiteral("006-B9"), 100));
  AdditionalContent voice;
  voice.setContentType(QStringLiteral("ASR"));
  voice.setFileSize(4096);
  pack.setMapUpdates({voice});
  pack.setHasASRContent(true);

  const QList<GarageItem> garage = [] {
    GarageItem item;
    return QList<GarageItem>{item};
  }();

  runRoundTrips({
      roundTrip<OperationToken>("operation token", token),
      roundTrip<DeviceOpProgress>("mutable progress", progress),
      roundTrip<DeviceOpProgress>("progress with every info value", progressWithFullInfo(token)),
      roundTrip<DeviceOpProgress>("progress without name or user info", DeviceOpProgress(token), true,
                                  [](const DeviceOpProgress& p) {
                                    EXPECT_TRUE(p.displayName().isNull());
                                    EXPECT_TRUE(p.info().isEmpty());
                                  }),
      roundTrip<ServiceStatus>("mutable service status", status),
      roundTrip<ServiceStatus>("fresh service status", MutableServiceStatus()),
      roundTrip<Capabilities>("capabilities", Capabilities(kMarketSegmentAoemVito, true, kMountTypeSDCard)),
      roundTrip<ClientDevice>("client device", device),
      roundTrip<ClientDevice>("empty client device", ClientDevice(), true,
                              [](const ClientDevice& d) {
                                EXPECT_FALSE(d.capabilities().has_value());
                                EXPECT_FALSE(d.deleteFitnessFilesAfterTransfer().has_value());
                                EXPECT_TRUE(d.IMEI().isNull());
                              }),
      roundTrip<ClientDeviceInfo>("client device info", info, true,
                                  [](const ClientDeviceInfo& i) { EXPECT_TRUE(i.imageUrl().isEmpty()); }),
      roundTrip<ClientDeviceInfo>(
          "chart card info",
          ClientDeviceInfo::fromCardInfo(5, QStringLiteral("Card"), QStringLiteral("https://x/p.png"), {})),
      roundTrip<DeviceNetwork>("device network", *device.deviceNetwork()),
      roundTrip<NetworkDeviceInfo>("network device info",
                                   NetworkDeviceInfo(1, QStringLiteral("Chartplotter"), QByteArray("PNG"))),
      roundTrip<UnsupportedDevice>("unsupported device", UnsupportedDevice(4294967301ull, 0)),
      roundTrip<DeviceStorageInfo>("storage info", DeviceStorageInfo(1, 2, 3, 4, true, 5, 6, 7)),
      roundTrip<RemountDeviceResponse>("remount response", RemountDeviceResponse(false, true, true)),
      roundTrip<Hyperlink>(
          "link without name", Hyperlink(QString(), QStringLiteral("https://example.com/manual")), true,
          [](const Hyperlink& l) { EXPECT_EQ(l.name(), QStringLiteral("https://example.com/manual")); }),
      roundTrip<ImmutableBackup>("backup", ImmutableBackup(QDateTime::fromMSecsSinceEpoch(1500000000000, Qt::UTC),
                                                           QStringLiteral("/backups/2017-07-14_02.40.00"),
                                                           {QStringLiteral("a.fit"), QStringLiteral("b/c.xml")})),
      roundTrip<DataTypeContainer>("data type container", device.nameToDataTypes().first()),
      roundTrip<DeviceDataType>("data type location without extension", DeviceDataType()),
      roundTrip<ExtensionDataType>(
          "extension",
          ExtensionDataType(QStringLiteral("SpaceLimits"), {{QStringLiteral("CanDelete"), QStringLiteral("true")}})),
      roundTrip<UpdateFile>("update file", file),
      roundTrip<DodozeModeMemoryRegion>("memory region", region),
      roundTrip<DodozeModeInventory>("inventory", inventory),
      roundTrip<FitMenuGroup>("settings menu", menu()),
      roundTrip<FitMenuField>("menu field", FitMenuField(12, 3)),
      roundTrip<DeviceFitSetting>("fit setting", DeviceFitSetting(-1, 255, 15)),
      roundTrip<FitSetting>("setting value", FitSetting{7, true, FitSetting::kValueTypeBoolean}, true,
                            [](const FitSetting& s) { EXPECT_TRUE(s.value); }),
      roundTrip<DFMediaItem>("media item", song),
      roundTrip<DFPlaylistMediaItem>("playlist", DFPlaylistMediaItem(QStringLiteral("Mix"), {song}, 12), true,
                                     [](const DFPlaylistMediaItem& p) {
                                       EXPECT_EQ(p.mediaItemCount(), 12u);
                                       EXPECT_EQ(p.mediaItems().size(), 1);
                                     }),
      roundTrip<AOEMVolume>("volume with negative free space", AOEMVolume(-5, 7, AOEMVolume::kTypeCard)),
      roundTrip<ExternalStorageLocation>("card slot", *device.sdCardInfo()),
      roundTrip<SupportedTool>("tool", SupportedTool(QStringLiteral("DashcamPlayer"), false)),
      roundTrip<UpdateGroup>("mutable update group", fullUpdateGroup(), false),
      roundTrip<UpdateGroup>("empty update group", UpdateGroup(), true,
                             [](const UpdateGroup& g) { EXPECT_FALSE(g.mapCheckDate().isValid()); }),
      roundTrip<FirmwareUpdate>("mutable firmware update", firmware(QStringLiteral("006-B1"), 1)),
      roundTrip<FirmwareUpdateKey>("firmware key", FirmwareUpdateKey(QStringLiteral("006-B1"), QStringLiteral("3.70"))),
      roundTrip<LanguagePackUpdateKey>("language pack key", LanguagePackUpdateKey(QStringLiteral("it_IT"))),
      roundTrip<GenericUpdateKey>("generic key", GenericUpdateKey(QStringLiteral("dlc-1"), kUpdateTypeDLC)),
      roundTrip<GarageUpdateKey>("garage key", GarageUpdateKey(QStringLiteral("G-1"))),
      roundTrip<LanguagePackUpdate>("mutable language pack", pack, false),
      roundTrip<DeviceStatus>("mutable device status", failed, true,
                              [](const DeviceStatus& s) {
                                ASSERT_TRUE(s.checkError().has_value());
                                EXPECT_EQ(s.checkError()->message(), QStringLiteral("Busy"));
                                EXPECT_FALSE(s.updatesCompleted());
                              }),
      roundTrip<AppUpdateProgress>("application update progress", ready),
      roundTrip<AppUpdateProgress>("idle application update progress", AppUpdateProgress()),
      roundTrip<ImmutableInstallOption>("install option with regions",
                                        ImmutableInstallOption::withAvailableRegions({QStringLiteral("010-ALPS-00")})),
      roundTrip<ImmutableInstallOption>(
          "install option with language packs",
          ImmutableInstallOption::withLanguagePackUpdates(kInstallTypeInternalOnly, {pack}), false),
      roundTrip<ImmutableTransferObject>(
          "transfer of a file",
          ImmutableTransferObject::withSourcePath(QStringLiteral("/tmp/a.img"), QStringLiteral("Map/a.img"))),
      roundTrip<ImmutableTransferObject>(
          "transfer of bytes", ImmutableTransferObject::withData(QByteArray("\x00\x01", 2), QStringLiteral("x"))),
      roundTrip<SyncUpdate>("sync update", fullUpdateGroup().kinexaQueue().constBegin().value()),
      roundTrip<UpdateSoftwareRequest>("software request",
                                       UpdateSoftwareRequest(7, firmware(QStringLiteral("006-B1"), 1), true)),
      roundTrip<UpdateImportantSoftwareRequest>(
          "important software request", UpdateImportantSoftwareRequest(7, {firmware(QStringLiteral("006-B1"), 1),
                                                                           firmware(QStringLiteral("006-B2"), 2)})),
      roundTrip<InstallLanguagePackRequest>("language pack request", InstallLanguagePackRequest(7, pack), false),
      roundTrip<ContinueRequiredSoftwareRequest>("continue request",
                                                 ContinueRequiredSoftwareRequest::deleteGolfMapRequest(
                                                     token, {MapUpdateKey(1, QStringLiteral("course"), 2027, 1)})),
      roundTrip<GarageItem>("empty garage item", garage.first()),
      roundTrip<PrepareGarageRequest>("prepare garage request", PrepareGarageRequest(3, garage)),
      roundTrip<PrepareGarageResponse>("prepare garage response", PrepareGarageResponse(garage)),
      roundTrip<DodozeNotification>("notification", notification),
      roundTrip<FailedFileInfo>("failed file", FailedFileInfo{QStringLiteral("a.fit"), QStringLiteral("Upload failed"),
                                                              QStringLiteral("FIT_TYPE_4"), true}),
      roundTrip<WebInstallManifestDetails>(
          "web install details",
          WebInstallManifestDetails(QJsonDocument::fromJson(R"({"mapUpdateEndpoint": "https://m.example/u",
              "dlcEndpoint": "https://d.example", "iconSourceUrl": "https://i.example/i.png", "sourceUrl": "https://s.example",
              "sourceName": "Outside maps", "supportUrl": "https://help.example", "contentSource": 1, "updateName": "Alps"})")
                                        .object())),
      roundTrip<DodozeNotification>("notification without link or model", bare, true,
                                    [](const DodozeNotification& n) {
                                      EXPECT_FALSE(n.link.has_value());
                                      EXPECT_TRUE(n.deviceModel.isNull());
                                      EXPECT_EQ(n.unitId, 5u);
                                    }),
  });
}

TEST_F(RecordRoundTrip, MutableFormsInsideUntypedObjectsTravelAsImmutable) {
  MutableDeviceOpProgress progress(OperationToken(QStringLiteral("Backup-1"), kOperationTypeBackup));
  progress.setPhase(kPhaseBackup);
  const QList<std::pair<QVariant, QMetaType>> cases{
      {QVariant::fromValue(progress), QMetaType::fromType<DeviceOpProgress>()},
      {QVariant::fromValue(fullUpdateGroup()), QMetaType::fromType<UpdateGroup>()},
      {QVariant::fromValue(MutableDeviceStatus()), QMetaType::fromType<DeviceStatus>()},
      {QVariant::fromValue(MutableLanguagePackUpdate(QStringLiteral("en_GB"))),
       QMetaType::fromType<LanguagePackUpdate>()},
      {QVariant::fromValue(MutableServiceStatus()), QMetaType::fromType<ServiceStatus>()},
  };
  for (const auto& [value, expected] : cases) {
    Coder coder;
    coder.encodeObject(value);
    ASSERT_FALSE(coder.hasError());
    auto decoded = decodedObject(coder.data());
    ASSERT_TRUE(decoded.hasValue()) << decoded.error().message().toStdString();
    EXPECT_EQ(decoded->metaType(), expected) << expected.name();
  }
  // The decoded progress keeps its fields.
  Coder coder;
  coder.encodeObject(QVariant::fromValue(progress));
  EXPECT_EQ(decodedObject(coder.data())->value<DeviceOpProgress>(), progress);
}

// The fields that were untyped lists and dictionaries write the bytes they wrote: each typed value
// against the untyped value the field held, through the calls the generated coding makes; and the
// untyped bytes read back as the typed value.
TEST_F(RecordRoundTrip, TypedFieldsWriteWhatTheirUntypedFormsWrote) {
  const auto hex = [](const std::function<void(Coder&)>& write) {
    Coder coder;
    write(coder);
    EXPECT_FALSE(coder.hasError());
    return coder.data().toHex().toStdString();
  };
  const MapUpdateKey course(kUpdateTypeDeviceMap, QStringLiteral("Pebble Creek"), 2027, 1);
  const ZantrioApp preloaded(QStringLiteral("B0"), QStringLiteral("Clock"), QStringLiteral("CLOCK.PRG"), 4, false, 77,
                             true);
  const StoreApp store(QStringLiteral("A1"), QStringLiteral("Trail"), 2, true, QStringLiteral("TRAIL.PRG"), 4000000000u,
                       5368709120ull, true);
  AdditionalContent voice;
  voice.setContentType(QStringLiteral("ASR2"));
  voice.setFileSize(1000);
  const PurchasableMap forSale = PurchasableMap::withPartNumber(QStringLiteral("010-TOPO"), QStringLiteral("TOPO"));
  const QJsonArray server = QJsonDocument::fromJson(R"(["Insert the card", {"country": "US", "at": 2}, 1.5])").array();
  const Error failed = Error::errorWithDomain(QStringLiteral("UpmenderErrorDomain"), kHttpStatusServiceUnavailable,
                                              QStringLiteral("Busy"));
  const struct {
    const char* field;
    std::string typed, untyped;
  } cases[] = {
      {"DeviceNetwork.unitIds", hex([](Coder& c) {
         c.codeNumberList(QList<qint64>{3900000001, 12});
       }),
       hex([](Coder& c) {
         c.encodeArray({qint64(3900000001), qint64(12)});
       })},
      {"ClientDevice.updatesToInstallLocations", hex([](Coder& c) {
         c.codeMap(QMap<QString, QString>{{"006-B3113-00", "SD"}, {"006-B1", "Internal"}});
       }),
       hex([](Coder& c) {
         c.encodeDictionary({{"006-B3113-00", QStringLiteral("SD")}, {"006-B1", QStringLiteral("Internal")}});
       })},
      {"Release.tags", hex([&](Coder& c) { c.codeJsonArray(server); }),
       hex([&](Coder& c) { c.encodeArray(server.toVariantList()); })},
      {"DeviceSoftwareUpdate.deliveryRestrictions", hex([&](Coder& c) { c.codeOptionalJsonArray(server); }),
       hex([&](Coder& c) { c.codeOptionalArray(server.toVariantList()); })},
      {"FitSetting.value", hex([](Coder& c) { c.codeNumber(true); }), hex([](Coder& c) { c.encodeObject(true); })},
      {"WriteAppSettingsRequest.orderedApps", hex([&](Coder& c) {
         c.codeList(QList<OrderedApp>{preloaded, store});
       }),
       hex([&](Coder& c) {
         c.encodeArray({QVariant::fromValue(preloaded), QVariant::fromValue(store)});
       })},
      {"AppUpdateProgress.userInfo", hex([&](Coder& c) {
         c.codeValue(AppUpdateInfo{QStringLiteral("2.1"), true, failed});
       }),
       hex([&](Coder& c) {
         c.encodeDictionary({{QString::fromLatin1(kProgressApplicationUpdateVersionKey), QStringLiteral("2.1")},
                             {QString::fromLatin1(kProgressApplicationUpdateIsRequiredKey), true},
                             {QString::fromLatin1(kProgressErrorKey), QVariant::fromValue(failed)}});
       })},
      {"AppUpdateProgress.userInfo, empty", hex([](Coder& c) { c.codeValue(AppUpdateInfo{}); }),
       hex([](Coder& c) { c.encodeDictionary({}); })},
      {"LanguagePackUpdate.mapUpdates", hex([&](Coder& c) { c.codeRecordArray(QList<AdditionalContent>{voice}); }),
       hex([&](Coder& c) { c.encodeArray({QVariant::fromValue(voice)}); })},
      {"ImmutableInstallOption.availableRegions", hex([](Coder& c) { c.codeStringArray({"010-ALPS-00"}); }),
       hex([](Coder& c) { c.encodeArray({QStringLiteral("010-ALPS-00")}); })},
      {"ContinueRequiredSoftwareRequest.coursesToRemove",
       hex([&](Coder& c) { c.codeRecordArray(QList<MapUpdateKey>{course}); }),
       hex([&](Coder& c) { c.encodeArray({QVariant::fromValue(course)}); })},
      {"UpdateGroup.mapsForSale", hex([&](Coder& c) { c.codeRecordArray(QList<PurchasableMap>{forSale}); }),
       hex([&](Coder& c) { c.encodeArray({QVariant::fromValue(forSale)}); })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(c.typed, c.untyped);
  }

  // What the other end sent untyped reads back as the typed value.
  Coder untyped;
  untyped.encodeArray({QVariant::fromValue(preloaded), QVariant::fromValue(store)});
  untyped.encodeDictionary({{QString::fromLatin1(kProgressApplicationUpdateVersionKey), QStringLiteral("2.1")},
                            {QString::fromLatin1(kProgressErrorKey), QVariant::fromValue(failed)}});
  untyped.encodeArray(server.toVariantList());
  Decoder decoder(untyped.data());
  QList<OrderedApp> apps;
  decoder.codeList(apps);
  AppUpdateInfo info;
  decoder.codeValue(info);
  QJsonArray json;
  decoder.codeJsonArray(json);
  ASSERT_FALSE(decoder.hasError()) << decoder.error()->message().toStdString();
  EXPECT_EQ(apps, (QList<OrderedApp>{preloaded, store}));
  EXPECT_EQ(info, (AppUpdateInfo{QStringLiteral("2.1"), std::nullopt, failed}));
  EXPECT_EQ(json, server);

  // Anything but an app in the list of apps is refused.
  Coder other;
  other.encodeArray({QVariant::fromValue(preloaded), QVariant(QStringLiteral("an app"))});
  Decoder refusing(other.data());
  QList<OrderedApp> none;
  refusing.codeList(none);
  ASSERT_TRUE(refusing.hasError());
  EXPECT_TRUE(refusing.error()->message().contains(QStringLiteral("Expected a ZantrioApp or a StoreApp")));
}

// The progress info writes the dictionary the untyped info wrote: every value at once, each
// result a family puts there alone, and none; and that dictionary reads back as the typed info.
TEST_F(RecordRoundTrip, ProgressInfoWritesWhatItsUntypedFormWrote) {
  const OperationToken token(QStringLiteral("Map-010-EU-3"), kOperationTypeComputerMapUpdate);
  const auto hex = [](const std::function<void(Coder&)>& write) {
    Coder coder;
    write(coder);
    EXPECT_FALSE(coder.hasError());
    return coder.data().toHex().toStdString();
  };
  const HuntingAudioFile call(QStringLiteral("s1"), QStringLiteral("/Sounds/call.wav"), QStringLiteral("Call"), 2,
                              false);
  const QList<FitSetting> settings{FitSetting{7, true, FitSetting::kValueTypeBoolean}, FitSetting{8, false, 0}};
  const ReadWifiSettingsResponse wifi({}, {}, true, 7, 3, std::nullopt);
  const ReadAppSettingsResponse apps({}, {}, {QStringLiteral("B0")}, 1024, true);
  const QByteArray bytes("settings\0file", 13);
  const InfoValues every = everyInfoValue(token);
  std::vector<std::pair<ProgressResponse, QVariant>> results{
      {QStringLiteral("TRAIL.PRG"), QStringLiteral("TRAIL.PRG")},
      {bytes, bytes},
      {settings, QVariantList{QVariant::fromValue(settings[0]), QVariant::fromValue(settings[1])}},
      {BackupResult(1, 2, 3, 4, 5), QVariant::fromValue(BackupResult(1, 2, 3, 4, 5))},
      {RemountDeviceResponse(false, true, true), QVariant::fromValue(RemountDeviceResponse(false, true, true))},
      {PrepareGarageResponse({GarageItem()}), QVariant::fromValue(PrepareGarageResponse({GarageItem()}))},
      {wifi, QVariant::fromValue(wifi)},
      {ReadOauthSettingsResponse(true), QVariant::fromValue(ReadOauthSettingsResponse(true))},
      {apps, QVariant::fromValue(apps)},
      {WriteHuntingAudioResponse::responseWithAudioFile(call),
       QVariant::fromValue(WriteHuntingAudioResponse::responseWithAudioFile(call))},
      {EnumerateHuntingAudioResponse::responseWithAudioFiles({call, call}),
       QVariant::fromValue(EnumerateHuntingAudioResponse::responseWithAudioFiles({call, call}))},
  };
  ASSERT_EQ(results.size(), std::variant_size_v<ProgressResponse>);
  std::vector<InfoValues> cases{every, {}};
  for (const auto& [typed, untyped] : results)
    cases.push_back({{{QString::fromLatin1(kProgressResponseKey), untyped}}, ProgressInfo{.response = typed}});
  for (const InfoValues& c : cases) {
    SCOPED_TRACE(c.untyped.keys().join(QLatin1Char(' ')).toStdString() + " " +
                 (c.typed.response ? std::to_string(c.typed.response->index()) : std::string()));
    EXPECT_EQ(hex([&](Coder& coder) { coder.codeValue(c.typed); }),
              hex([&](Coder& coder) { coder.encodeDictionary(c.untyped); }));
    auto decoded = decodedRecord<DeviceOpProgress>(progressWithInfoDictionary(token, c.untyped));
    ASSERT_TRUE(decoded.hasValue()) << decoded.error().message().toStdString();
    EXPECT_TRUE(decoded->info() == c.typed);
  }
}

// A progress whose info holds a value of another type than its field's, or a key no field has,
// is refused as a whole.
TEST_F(RecordRoundTrip, ProgressInfoRefusesValuesOfAnotherType) {
  const OperationToken token(QStringLiteral("Map-010-EU-3"), kOperationTypeComputerMapUpdate);
  const auto key = [](const char* name) { return QString::fromLatin1(name); };
  const InfoValues every = everyInfoValue(token);
  const QVariant error = every.untyped.value(key(kProgressErrorKey));
  const QVariant playlists = every.untyped.value(key(kProgressPlaylistMediaItemsKey));
  const struct {
    const char* what;
    QVariantMap info;
    const char* message;
  } cases[] = {
      {"an error as text", {{key(kProgressErrorKey), QStringLiteral("failed")}}, "progress_error holds a QString"},
      {"a size of another width", {{key(kProgressAppFileSizeKey), qint64(4096)}}, "progress_app_file_size holds"},
      {"playlists for media items", {{key(kProgressMediaItemsKey), playlists}}, "progress_media_items holds"},
      {"an error among the install options",
       {{key(kProgressInstallOptionsKey), QVariantList{QVariant::fromValue(ImmutableInstallOption()), error}}},
       "progress_install_options holds"},
      {"a list for one map", {{key(kProgressFailedMapKey), QVariantList{}}}, "FailedMap holds"},
      {"a response no family gives",
       {{key(kProgressResponseKey), QVariant::fromValue(token)}},
       "progress_response holds a OperationToken"},
      {"a date as response",
       {{key(kProgressResponseKey), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)}},
       "progress_response holds"},
      {"settings with an error among them",
       {{key(kProgressResponseKey), QVariantList{QVariant::fromValue(FitSetting{7, true, 1}), error}}},
       "progress_response holds"},
      {"a set-aside file without its reason",
       {{key(kProgressSyncUploadSetAsideKey),
         QVariantList{QVariantMap{{key(kSetAsideNameKey), QStringLiteral("A1.FIT")}, {key(kSetAsideNewKey), true}}}}},
       "progress_sync_upload_set_aside holds"},
      {"a count as text", {{key(kProgressSyncUploadSentKey), QStringLiteral("1")}}, "progress_sync_upload_sent holds"},
      {"a key no field has",
       {{key(kProgressErrorKey), error}, {QStringLiteral("dropped"), 1}},
       "The progress info holds no dropped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto decoded = decodedRecord<DeviceOpProgress>(progressWithInfoDictionary(token, c.info));
    ASSERT_FALSE(decoded.hasValue());
    EXPECT_TRUE(decoded.error().message().contains(QString::fromLatin1(c.message)))
        << decoded.error().message().toStdString();
  }
}

TEST_F(RecordRoundTrip, TypedFieldsRefuseRecordsOfAnotherClass) {
  // A request whose "update" is a language pack instead of a firmware update.
  Coder coder;
  coder.beginRecord(UpdateSoftwareRequest::kClassName);
  coder.encodeUInt32(1);
  coder.encodeRecord(LanguagePackUpdate());
  coder.encodeBool(false);
  coder.endRecord();
  auto decoded = decodedRecord<UpdateSoftwareRequest>(coder.data());
  ASSERT_FALSE(decoded.hasValue());
  EXPECT_TRUE(decoded.error().message().contains(QStringLiteral("Expected a record of class FirmwareUpdate")));

  // An update-group dictionary keyed by something that is not an update key.
  Coder group;
  group.beginRecord(UpdateGroup::kClassName);
  group.encodeUInt32(1);
  group.beginDictionary(1);
  group.encodeString(QStringLiteral("not a key"));
  group.encodeNil();
  group.leaveContainer();
  group.endRecord();
  auto badGroup = decodedRecord<UpdateGroup>(group.data());
  ASSERT_FALSE(badGroup.hasValue());
  EXPECT_TRUE(badGroup.error().message().contains(QStringLiteral("Expected an update key")));
}

}  // namespace
