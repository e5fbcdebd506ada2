// The music of the user's devices end to end, all real: the service watching a mount table of
// the test's own with a copy of the mass-storage music watch (tools/devices/Forelan245Music),
// usbsim serving a copy of the MTP music watch (tools/devices/ForelanMtp) on the socket the
// service's setting names, the web-service simulator behind the service's web calls, a library
// of the computer made at test time by ffmpeg in the test's music folder and read by the folder
// scan, and the device media manager and the music page on an IPC client that stands where the
// user-interface program does (registered for the service's callbacks). The last road is the
// user's own: the test build of the interface, driven by a UI-driver script, from the hub to the
// music page, sends and removes as a user does.

#include "DeviceLib/Detection/Workspace.h"
#include "client/UI/MusicManagement/DeviceMusicStorageViewController.h"
#include "client/UI/MusicManagement/Library/DeviceMediaManager.h"
#include "client/UI/MusicManagement/Library/LibraryMediaHelper.h"
#include "client/UI/MusicManagement/Library/MusicLibrarySources.h"
#include "client/UI/MusicManagement/MediaCategoryItem.h"
#include "client/UI/MusicManagement/MusicContentSorting.h"
#include "client/UI/MusicManagement/MusicManagementOutlineView.h"
#include "client/UI/MusicManagement/MusicManagementViewController.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/Util/UIConstants.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "core/Media/AlbumArtHelper.h"
#include "core/oauth/OAuthInfo.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/UserDefaults.h"
#include "tests/e2e/Road.h"
#include "tests/e2e/Steps.h"
#include "tests/support/Simulator.h"
#include "tests/support/SongFiles.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/MtpWatch.h"
#include "tools/devices/SampleDevice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUuid>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

constexpr quint32 kMassStorageWatch = sample_device::kMusicUnitId;
constexpr quint32 kMtpWatch = mtp_watch::kUnitId;
// A fitness-service sign-in of a device that the simulator knows.
const QString kWatchToken = QStringLiteral("device-token-3000000001");
const QString kWatchSecret = QStringLiteral("device-secret-3000000001");

QByteArray md5(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex(); }

// The computer's library of the page's roads: an album of two songs, three songs of another,
// and a playlist of one song of each.
const struct {
  const char* file;
  SongTags tags;
} kSongs[] = {
    {"Harbour Lights/Low Tide/01 Drift.mp3", {"Drift", "Harbour Lights", "Low Tide", "Folk", 1, 2}},
    {"Harbour Lights/Low Tide/02 Undertow.mp3", {"Undertow", "Harbour Lights", "Low Tide", "Folk", 2, 2}},
    {"Harbour Lights/Spring Tide/01 Kelp.mp3", {"Kelp", "Harbour Lights", "Spring Tide", "Folk", 1, 3}},
    {"Harbour Lights/Spring Tide/02 Salt Air.mp3", {"Salt Air", "Harbour Lights", "Spring Tide", "Folk", 2, 3}},
    {"Harbour Lights/Spring Tide/03 Breakwater.mp3", {"Breakwater", "Harbour Lights", "Spring Tide", "Folk", 3, 3}}};

// Writes the library into the music folder (ffmpeg makes the songs).
bool writeLibrary(const QString& music) {
  int tone = 300;
  for (const auto& song : kSongs)
    if (!writeSong(music + QLatin1Char('/') + QLatin1String(song.file), song.tags, 0.4, tone += 70)) return false;
  writeFile(music + QStringLiteral("/Evening Swim.m3u8"),
            "#EXTM3U\nHarbour Lights/Spring Tide/03 Breakwater.mp3\nHarbour Lights/Low Tide/01 Drift.mp3\n");
  return true;
}

// Every song of the library lies on the watch (its folder) with the size and MD5 it has on the
// computer, and the playlist's file lists its two songs.
void expectSentWhole(const QString& music, const QString& watchFolder) {
  const QString storage = watchFolder + QStringLiteral("/storages/internal/");
  for (const auto& song : kSongs) {
    const QString file = QLatin1String(song.file);
    const QByteArray original = readFile(music + QLatin1Char('/') + file);
    const QByteArray sent = readFile(storage + QStringLiteral("Music/") + file);
    EXPECT_FALSE(original.isEmpty()) << song.file;
    EXPECT_EQ(sent.size(), original.size()) << song.file;
    EXPECT_EQ(md5(sent), md5(original)) << song.file;
  }
  const QByteArray lines = readFile(storage + QStringLiteral("Playlists/Evening Swim.m3u8"));
  EXPECT_TRUE(lines.contains("Music/Harbour Lights/Spring Tide/03 Breakwater.mp3")) << lines.toStdString();
  EXPECT_TRUE(lines.contains("Music/Harbour Lights/Low Tide/01 Drift.mp3")) << lines.toStdString();
}

QStringList namesOf(const QList<SongModelPtr>& songs) {
  QStringList names;
  for (const auto& song : songs) names << song->name;
  names.sort();
  return names;
}

// The music apps of the road's watch, as the sample carries them and the simulator's store lists
// them: a store music app on it, another the store offers, and a watch app on it that the music
// tab leaves out.
const QString& kRadioAppId = sample_device::kMtpRadioAppId;
const QString& kTimerAppId = sample_device::kMtpTimerAppId;

// usbsim serving a copy of the MTP music watch on a socket, as the service's setting names it.
class MtpWatchServer {
 public:
  ~MtpWatchServer() { stop(); }
  // Copies the committed watch into `folder` (after `edit` may change the copy) and serves it.
  bool start(const QString& folder, const QString& socket, QString& error) {
    QDir(folder).removeRecursively();
    if (!mtp_watch::copyFolder(mtp_watch::sourceFolder(sourceDir()), folder)) {
      error = QStringLiteral("cannot copy the MTP watch");
      return false;
    }
    mProcess.setProcessChannelMode(QProcess::SeparateChannels);
    mProcess.setReadChannel(QProcess::StandardOutput);
    mProcess.start(programPath(QStringLiteral("usbsim")), {"--socket", socket, "--mtp-device", folder});
    if (!mProcess.waitForStarted() ||
        !waitUntil([&] { return mProcess.canReadLine() || mProcess.state() == QProcess::NotRunning; }, 30s) ||
        !mProcess.readLine().startsWith("usbsim: MTP device")) {
      error = QStringLiteral("usbsim did not serve the watch: ") + QString::fromUtf8(mProcess.readAllStandardError());
      return false;
    }
    platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId)
        .setString(socket, QStringLiteral("usb_simulated_devices_socket"));
    return true;
  }
  void stop() {
    if (mProcess.state() == QProcess::NotRunning) return;
    mProcess.write("quit\n");
    mProcess.closeWriteChannel();
    if (!mProcess.waitForFinished(10000)) {
      mProcess.kill();
      mProcess.waitForFinished(5000);
    }
  }

 private:
  QProcess mProcess;
};

class MusicRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cases of this program share its home: each starts from copies of the samples.
    const QString home = QDir::homePath();
    for (const char* folder : {"/volumes", "/ForelanMtp", "/Music"})
      QDir(home + QLatin1String(folder)).removeRecursively();
    QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Dodoze"))
        .removeRecursively();
    platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId).setPersistentDomain({});
    platform::UserDefaults::forDomain(kVastelApplicationClientBundleId).setPersistentDomain({});
    simulator = std::make_unique<Simulator>(sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
    ASSERT_TRUE(simulator->isRunning());
    simulator->writeOverrides(NonVol::overridesPath());

    // The mass-storage watch on the test's mount table.
    volume = home + QStringLiteral("/volumes/FORELAN245M");
    ASSERT_TRUE(copyFolder(sample_device::musicSourceFolder(sourceDir()), volume));
    const QString table = home + QStringLiteral("/mounts");
    writeFile(table, mountTableLine(volume));
    service().setString(table, kMountTablePathDefaultsKey);

    // The MTP watch, served by usbsim on the socket the service's setting names.
    watchFolder = home + QStringLiteral("/ForelanMtp");
    QString error;
    ASSERT_TRUE(usbsim.start(watchFolder, home + QStringLiteral("/usbsim.sock"), error)) << error.toStdString();

    ipc = std::make_unique<IPCClient>(IPCClient::Options{});
    ASSERT_TRUE(serviceProcess.start(*ipc));
    client = std::make_unique<IpcServiceClient>(*ipc);
    // The progress window has its own tests; here the runs only note what it would show.
    setMediaProgressWindowRunner([this](quint32 unitID, const OperationToken&, qint64 total) {
      windows.append({unitID, total});
    });
    // Both watches as the user added them earlier.
    for (const quint32 unitID : {kMassStorageWatch, kMtpWatch}) {
      QString error;
      ASSERT_TRUE(e2e::addAttachedDevice(unitID, 60s, error)) << unitID << ": " << error.toStdString();
    }
  }
  void TearDown() override {
    setMediaProgressWindowRunner(nullptr);
    QThreadPool::globalInstance()->waitForDone(10000);
    client.reset();
    ipc.reset();
    serviceProcess.stop();
    usbsim.stop();
  }

  static platform::UserDefaults& service() {
    return platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId);
  }

  // The media file types of a device the service knows, once its web information (which gives
  // its capabilities) has come in; none when it never does.
  std::optional<QStringList> mediaFileTypes(quint32 unitID) {
    std::optional<QStringList> types;
    waitUntil(
        [&] {
          const auto device = ipc->service()->getManagedDeviceWithID(unitID);
          types = device ? device->supportedMediaFileTypes() : std::nullopt;
          return types.has_value();
        },
        60s);
    return types;
  }
  // Reads the device's media through the manager; false when the read did not end in time.
  bool read(DeviceMediaManager& manager, std::optional<Error>& error) {
    bool done = false;
    manager.readDeviceMedia([&](std::optional<Error> e) {
      error = std::move(e);
      done = true;
    });
    return waitUntil([&] { return done; }, 120s);
  }

  // Three songs of one album in the music folder, written by ffmpeg (audio, tags), and the
  // computer's library read over them by the folder scan for a device of these file types.
  std::unique_ptr<LibraryMediaHelper> makeLibrary(const QStringList& fileTypes) {
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) return nullptr;
    const QString music = QDir::homePath() + QStringLiteral("/Music");
    const QString album = music + QStringLiteral("/Harbour Lights/Low Tide");
    const QStringList titles{"Drift", "Undertow", "Gull"};
    for (int i = 0; i < titles.size(); ++i) {
      const QString path = album + QStringLiteral("/%1 %2.mp3").arg(i + 1, 2, 10, QLatin1Char('0')).arg(titles[i]);
      if (!writeSong(path, {titles[i], "Harbour Lights", "Low Tide", "Folk", i + 1, 3}, 0.4, 300 + 90 * i))
        return nullptr;
    }
    auto library = std::make_unique<LibraryMediaHelper>(
        fileTypes, std::make_shared<FolderMusicLibrarySource>(QStringList{music}), &art);
    if (!library->reloadLibraryWithDeviceMediaHashSet(std::nullopt, std::nullopt, [] {})) return nullptr;
    return library;
  }
  // A song of the computer's library as the music page hands it to the manager.
  static MediaItem mediaItemOf(const SongModelPtr& song) {
    const LibraryMediaItem& item = *song->iTunesMediaItem;
    return MediaItem(song->name, song->artist, song->album, song->genre, song->duration, song->trackNumber,
                     item.location, MediaItem::kCategoryMusic, item.modifiedDate.value_or(QDateTime()), item.fileSize);
  }
  static SongModelPtr songNamed(const QList<SongModelPtr>& songs, const QString& name) {
    for (const auto& song : songs)
      if (song->name == name) return song;
    return nullptr;
  }
  QString onTheWatch(const QString& path) const { return watchFolder + QStringLiteral("/storages/internal/") + path; }

  // The names of what the music page lists (the category chosen).
  static QStringList shownNames(const MusicManagementViewController& page) {
    QStringList names;
    for (const auto& item : page.mediaContentTableViewItems())
      names << music_content::sortValue(*item, QStringLiteral("name")).toString();
    names.sort();
    return names;
  }
  static MediaModelPtr shownNamed(const MusicManagementViewController& page, const QString& name) {
    for (const auto& item : page.mediaContentTableViewItems())
      for (const char* key : {"name", "title"})
        if (music_content::sortValue(*item, QLatin1String(key)).toString() == name) return item;
    return nullptr;
  }
  // Chooses a category of the computer's side (`local`) or the device's: 1 playlists, 3 albums,
  // 4 songs.
  static void choose(MusicManagementViewController& page, bool local, int row) {
    MediaCategoryTableView* table = local ? page.localMediaTableView() : page.deviceMediaTableView();
    table->selectRow(row);
    local ? page.localMediaTableClicked() : page.deviceMediaTableClicked();
  }

  std::unique_ptr<Simulator> simulator;
  QString volume;
  QString watchFolder;
  MtpWatchServer usbsim;
  ServiceProcess serviceProcess;
  std::unique_ptr<IPCClient> ipc;
  std::unique_ptr<IpcServiceClient> client;
  QList<QPair<quint32, qint64>> windows;
  AlbumArtHelper art{QDir::homePath() + QStringLiteral("/art")};
};

TEST_F(MusicRoadTest, AReadOfTheMtpWatchGivesItsLibraryAndTheMassStorageWatchAnEmptyOne) {
  DeviceMediaManager watch(kMtpWatch, *client);
  std::optional<Error> error;
  ASSERT_TRUE(read(watch, error));
  EXPECT_FALSE(error);
  EXPECT_TRUE(watch.isLibraryLoaded());
  EXPECT_EQ(namesOf(watch.getSongs()), (QStringList{"Dawn Chorus", "Long Meadow"}));
  ASSERT_EQ(watch.getPodcasts().size(), 1);
  ASSERT_EQ(watch.getPlaylists().size(), 1);
  EXPECT_EQ(watch.getPlaylists()[0]->name, QStringLiteral("Morning Run"));
  EXPECT_EQ(watch.getPlaylists()[0]->tracks.size(), 2);
  EXPECT_FALSE(watch.deviceMediaHashSet().isEmpty());

  // The mass-storage watch declares the media types, so the interface offers it music; but a
  // mass-storage device offers the service no media of its own: its read completes with nothing.
  const auto fileTypes = mediaFileTypes(kMassStorageWatch);
  ASSERT_TRUE(fileTypes);
  EXPECT_EQ(*fileTypes, (QStringList{"mp3", "m3u8", "m4a", "aac", "m4b"}));
  DeviceMediaManager massStorage(kMassStorageWatch, *client);
  ASSERT_TRUE(read(massStorage, error));
  EXPECT_FALSE(error);
  EXPECT_FALSE(massStorage.isLibraryLoaded());
  EXPECT_TRUE(massStorage.getSongs().isEmpty());
  EXPECT_TRUE(massStorage.getPlaylists().isEmpty());
}

// A service killed while the MTP watch is attached finds it again when it starts: the watch is
// connected for the new service without being plugged in anew.
TEST_F(MusicRoadTest, AKilledServiceFindsTheAttachedMtpWatchAgainAtItsNextStart) {
  const auto connected = [&] {
    const auto device = ipc->service() ? ipc->service()->getManagedDeviceWithID(kMtpWatch) : std::nullopt;
    return device && device->connected();
  };
  ASSERT_TRUE(waitUntil(connected, 60s));
  client.reset();
  ipc.reset();
  serviceProcess.kill();
  ipc = std::make_unique<IPCClient>(IPCClient::Options{});
  ASSERT_TRUE(serviceProcess.start(*ipc));
  client = std::make_unique<IpcServiceClient>(*ipc);
  EXPECT_TRUE(waitUntil(connected, 60s)) << "the new service does not see the watch";
}

TEST_F(MusicRoadTest, TwoSongsAndAPlaylistWrittenShowInTheManagersLibraryAndOnTheWatch) {
  const auto fileTypes = mediaFileTypes(kMtpWatch);
  ASSERT_TRUE(fileTypes && fileTypes->contains(QStringLiteral("mp3")));
  const auto library = makeLibrary(*fileTypes);
  if (!library) GTEST_SKIP() << "needs ffmpeg (scripts/install-deps.sh)";
  ASSERT_EQ(namesOf(library->songs()), (QStringList{"Drift", "Gull", "Undertow"}));

  DeviceMediaManager watch(kMtpWatch, *client);
  std::optional<Error> error;
  ASSERT_TRUE(read(watch, error));
  ASSERT_FALSE(error);

  // Two songs.
  const QList<MediaItem> songs{mediaItemOf(songNamed(library->songs(), "Drift")),
                               mediaItemOf(songNamed(library->songs(), "Undertow"))};
  std::optional<QList<TransferableMediaItem>> sent;
  watch.writeDeviceMedia(
      songs, [&](QList<TransferableMediaItem> transferables, bool, std::optional<Error>) { sent = transferables; });
  ASSERT_TRUE(waitUntil([&] { return sent.has_value(); }, 120s));
  ASSERT_EQ(sent->size(), 2);
  for (const TransferableMediaItem& t : *sent) EXPECT_EQ(t.transferStatus(), 0) << t.mediaItem().name().toStdString();
  EXPECT_EQ(namesOf(watch.getSongs()), (QStringList{"Dawn Chorus", "Drift", "Long Meadow", "Undertow"}));
  const QString album = QStringLiteral("Music/Harbour Lights/Low Tide/");
  for (const QString& file : {QStringLiteral("01 Drift.mp3"), QStringLiteral("02 Undertow.mp3")}) {
    const QByteArray original = readFile(QDir::homePath() + "/Music/Harbour Lights/Low Tide/" + file);
    ASSERT_FALSE(original.isEmpty());
    EXPECT_EQ(md5(readFile(onTheWatch(album + file))), md5(original)) << file.toStdString();
  }

  // A playlist of one song sent already and one not yet: the missing song goes with it.
  const PlaylistMediaItem playlist(
      QStringLiteral("Evening Swim"),
      {mediaItemOf(songNamed(library->songs(), "Undertow")), mediaItemOf(songNamed(library->songs(), "Gull"))});
  sent.reset();
  watch.writeDevicePlaylists({playlist}, [&](QList<TransferableMediaItem> transferables, bool, std::optional<Error>) {
    sent = transferables;
  });
  ASSERT_TRUE(waitUntil([&] { return sent.has_value(); }, 120s));
  for (const TransferableMediaItem& t : *sent) EXPECT_EQ(t.transferStatus(), 0) << t.mediaItem().name().toStdString();
  ASSERT_EQ(windows.size(), 2);
  EXPECT_EQ(windows[0], qMakePair(kMtpWatch, qint64(2)));
  QStringList playlists;
  for (const auto& p : watch.getPlaylists()) playlists << p->name;
  playlists.sort();
  EXPECT_EQ(playlists, (QStringList{"Evening Swim", "Morning Run"}));
  EXPECT_TRUE(QFileInfo::exists(onTheWatch(album + "03 Gull.mp3")));
  const QByteArray lines = readFile(onTheWatch(QStringLiteral("Playlists/Evening Swim.m3u8")));
  EXPECT_TRUE(lines.contains((album + "02 Undertow.mp3").toUtf8())) << lines.toStdString();
  EXPECT_TRUE(lines.contains((album + "03 Gull.mp3").toUtf8())) << lines.toStdString();

  // Read again from the watch: the service lists what it now holds, and the computer's library
  // marks the songs and the playlist as on the device.
  DeviceMediaManager again(kMtpWatch, *client);
  ASSERT_TRUE(read(again, error));
  ASSERT_FALSE(error);
  EXPECT_EQ(namesOf(again.getSongs()), (QStringList{"Dawn Chorus", "Drift", "Gull", "Long Meadow", "Undertow"}));
  PlaylistModelPtr evening;
  for (const auto& p : again.getPlaylists())
    if (p->name == QLatin1String("Evening Swim")) evening = p;
  ASSERT_TRUE(evening);
  EXPECT_EQ(namesOf(evening->tracks), (QStringList{"Gull", "Undertow"}));
  library->reloadLibraryWithDeviceMediaHashSet(again.deviceMediaHashSet(), again.devicePlaylistHashSet(), [] {});
  for (const auto& song : library->songs()) EXPECT_TRUE(song->isOnDevice()) << song->name.toStdString();
}

// The music page over the service for the MTP watch, as the user works it: two songs, an album
// and a playlist of the computer's library are ticked and sent, land on the watch byte for byte
// (the playlist with its file), show on the watch's side and go again when removed there.
TEST_F(MusicRoadTest, ThePageSendsTwoSongsAnAlbumAndAPlaylistAndRemovesThemAgain) {
  const auto fileTypes = mediaFileTypes(kMtpWatch);
  ASSERT_TRUE(fileTypes && fileTypes->contains(QStringLiteral("mp3")));
  if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
    GTEST_SKIP() << "needs ffmpeg (scripts/install-deps.sh)";
  const QString music = QDir::homePath() + QStringLiteral("/Music");
  ASSERT_TRUE(writeLibrary(music));

  ScriptedDialogRunner dialogs;
  ConnectDeviceWindowController::setModalOverride(
      [](quint32, ServiceClient&) { return ConnectDeviceWindowController::kConnected; });
  UIConstants::setTimeScale(0.05);
  const auto device = ipc->service()->getManagedDeviceWithID(kMtpWatch);
  ASSERT_TRUE(device);
  QWidget window;
  window.resize(980, 640);
  auto* layout = new QVBoxLayout(&window);
  auto* page = new MusicManagementViewController(std::make_shared<const ClientDevice>(*device), *client,
                                                 OAuthUtil::sharedInstance(), nullptr, nullptr,
                                                 std::make_shared<FolderMusicLibrarySource>(QStringList{music}));
  layout->addWidget(page);
  int loads = 0, transfers = 0;
  QObject::connect(page, &MusicManagementViewController::mediaLoaded, [&] { ++loads; });
  QObject::connect(page, &MusicManagementViewController::transferFinished, [&] { ++transfers; });
  page->viewWillAppear(false);
  window.show();
  page->viewDidAppear(false);
  ASSERT_TRUE(waitUntil([&] { return loads >= 1 && !page->isLoadingMedia(); }, 120s));

  // Each send: the ticked items go once the gauge says they fit, and the page gives its result.
  const auto send = [&](const char* what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(waitUntil([&] { return page->deviceInteractionButton()->isEnabled(); }, 60s));
    const int before = transfers;
    page->deviceInteractionButtonClicked();
    ASSERT_TRUE(waitUntil([&] { return transfers > before; }, 120s));
  };
  const auto tick = [&](const QString& name) {
    const MediaModelPtr item = shownNamed(*page, name);
    ASSERT_TRUE(item) << name.toStdString();
    page->itemChecked(item.get(), kSelectedStateOn);
  };
  choose(*page, true, 4);
  tick(QStringLiteral("Kelp"));
  tick(QStringLiteral("Salt Air"));
  send("two songs");
  choose(*page, true, 3);
  tick(QStringLiteral("Low Tide"));
  send("an album");
  choose(*page, true, 1);
  tick(QStringLiteral("Evening Swim"));
  send("a playlist");
  EXPECT_TRUE(dialogs.alerts().isEmpty());

  // On the watch, byte for byte, with the playlist's file.
  expectSentWhole(music, watchFolder);
  // Marked as on the watch on the computer's side; listed on the watch's.
  for (const auto& song : page->iTunesHelper().songs()) EXPECT_TRUE(song->isOnDevice()) << song->name.toStdString();
  choose(*page, false, 4);
  EXPECT_EQ(shownNames(*page),
            (QStringList{"Breakwater", "Dawn Chorus", "Drift", "Kelp", "Long Meadow", "Salt Air", "Undertow"}));
  choose(*page, false, 1);
  EXPECT_TRUE(shownNamed(*page, QStringLiteral("Evening Swim")));

  // Removed on the watch's side: gone from the watch and from both sides' lists.
  choose(*page, false, 4);
  tick(QStringLiteral("Kelp"));
  tick(QStringLiteral("Salt Air"));
  const int loadsBefore = loads;
  ASSERT_TRUE(waitUntil([&] { return page->deviceInteractionButton()->isEnabled(); }, 60s));
  // The page asks before it removes anything from the watch: Remove.
  dialogs.answerAlerts({1});
  page->deviceInteractionButtonClicked();
  ASSERT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts().constLast().messageKey, QStringLiteral("RemoveMusicFromDeviceTitle"));
  ASSERT_TRUE(waitUntil([&] { return loads > loadsBefore && !page->isLoadingMedia(); }, 120s));
  EXPECT_FALSE(QFileInfo::exists(onTheWatch(QStringLiteral("Music/Harbour Lights/Spring Tide/01 Kelp.mp3"))));
  EXPECT_FALSE(QFileInfo::exists(onTheWatch(QStringLiteral("Music/Harbour Lights/Spring Tide/02 Salt Air.mp3"))));
  choose(*page, false, 4);
  EXPECT_EQ(shownNames(*page), (QStringList{"Breakwater", "Dawn Chorus", "Drift", "Long Meadow", "Undertow"}));
  for (const auto& song : page->iTunesHelper().songs())
    EXPECT_EQ(song->isOnDevice(), song->name != QLatin1String("Kelp") && song->name != QLatin1String("Salt Air"))
        << song->name.toStdString();
  page->viewWillDisappear(false);
  ConnectDeviceWindowController::setModalOverride(nullptr);
}

// The user's road, both programs real: from the hub to the music watch's dashboard and its music
// pod; on the page, the computer's songs, albums and playlists are chosen in its category list,
// their rows ticked and sent; the progress window ends in its success mark; the songs are then
// ticked on the watch's side and removed, and the computer's side offers them again.
TEST(E2eMusicPage, TwoSongsAnAlbumAndAPlaylistGoToTheWatchAndTwoComeOffAgain) {
  using namespace e2e::steps;
  if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
    GTEST_SKIP() << "needs ffmpeg (scripts/install-deps.sh)";
  const QString home = QDir::homePath();
  const QString music = home + QStringLiteral("/Music");
  QDir(music).removeRecursively();
  ASSERT_TRUE(writeLibrary(music));
  const QString watchFolder = home + QStringLiteral("/ForelanMtp");
  MtpWatchServer usbsim;
  e2e::RoadOptions options;
  // Both programs keep the watch's fitness-service sign-in in the desktop's wallet: the user
  // signed the watch in when adding it (the store's answers are signed with it).
  options.wallet = true;
  e2e::Road* started = nullptr;
  options.beforeService = [&](QString& error) {
    if (!started->wallet()->put(OAuthUtil::authService(), QString::number(kMtpWatch),
                                OAuthInfo(kWatchToken, kWatchSecret, QStringLiteral("rita")).archive())) {
      error = QStringLiteral("the wallet did not take the watch's sign-in");
      return false;
    }
    return usbsim.start(watchFolder, home + QStringLiteral("/usbsim.sock"), error);
  };
  e2e::Road road(options);
  started = &road;
  QString error;
  ASSERT_TRUE(road.setUp(error)) << error.toStdString();
  // The watch as the user added and named it earlier.
  ASSERT_TRUE(e2e::addAttachedDevice(kMtpWatch, 60s, error)) << error.toStdString();
  const QString name = QStringLiteral("Kestrel");
  ASSERT_TRUE(e2e::nameDevice(kMtpWatch, name, error)) << error.toStdString();

  const QString page = QStringLiteral("MusicManagementViewController");
  const QString progress = QStringLiteral("MediaOperationProgressWindowController");
  const QJsonObject outline = select(QStringLiteral("MusicManagementOutlineView"), QStringLiteral("outlineView"));
  const auto category = [](bool local, const QString& key) {
    return with(select(QStringLiteral("MediaCategoryTableView"),
                       local ? QStringLiteral("localMediaTableView") : QStringLiteral("deviceMediaTableView")),
                QStringLiteral("clickRow"), {{QStringLiteral("rowKey"), key}});
  };
  const auto tick = [&](const QString& row) {
    return with(outline, QStringLiteral("tick"), {{QStringLiteral("row"), row}, {QStringLiteral("timeoutMs"), 60000}});
  };
  const QJsonObject button = select(QStringLiteral("QPushButton"), QStringLiteral("deviceInteractionButton"));
  const QJsonObject loading = select({}, QStringLiteral("reloadingLibraryView"));
  // A send: the button, the progress window to its success mark and OK, the page's result.
  const auto send = [&](const QString& shot) {
    return QJsonArray{
        click(withTextKey(button, QStringLiteral("SendToDevice"))),
        wait(withTextKey(select({}, QStringLiteral("filesCompletedTextField"), progress),
                         QStringLiteral("TransferComplete")),
             120000),
        grab(shot, select(progress)),
        click(withTextKey(select(QStringLiteral("QPushButton"), QStringLiteral("cancelButton"), progress),
                          QStringLiteral("OkButton"))),
        waitGone(select(progress), 30000),
        waitGone(loading, 60000),
    };
  };
  const QString storage = watchFolder + QStringLiteral("/storages/internal/Music/Harbour Lights/");
  // The action button of an app's row on the music apps tab.
  const auto appRow = [](const QString& name) {
    QJsonObject s = select(QStringLiteral("QToolButton"), QStringLiteral("actionButton"),
                           QStringLiteral("MusicAppsViewController"));
    s.insert(QStringLiteral("withinName"), QStringLiteral("storeItemRow"));
    s.insert(QStringLiteral("withinNameText"), name);
    return s;
  };
  QJsonArray steps{
      wait(select(QStringLiteral("WelcomeViewController")), 90000),
      click(withTextKey(select({}, {}, QStringLiteral("WelcomeViewController")), QStringLiteral("GetStarted"))),
      wait(withText(select({}, QStringLiteral("nameField"), QStringLiteral("DeviceHubView")), name), 90000),
      click(withText(select({}, QStringLiteral("nameField"), QStringLiteral("DeviceHubView")), name)),
      wait(select({}, QStringLiteral("ActionPodMusicViewController")), 120000),
      grab(QStringLiteral("01-dashboard.png")),
      click(select({}, QStringLiteral("ActionPodMusicViewController"))),
      wait(select(page), 60000),
      waitGone(loading, 120000),
      // Two songs.
      category(true, QStringLiteral("Songs")),
      tick(QStringLiteral("Kelp")),
      tick(QStringLiteral("Salt Air")),
      grab(QStringLiteral("02-songs-ticked.png")),
  };
  steps = concat(steps, send(QStringLiteral("03-songs-sent.png")));
  steps = concat(steps, {grab(QStringLiteral("04-songs-on-the-watch.png")), category(true, QStringLiteral("Albums")),
                         tick(QStringLiteral("Low Tide")), grab(QStringLiteral("05-album-ticked.png"))});
  steps = concat(steps, send(QStringLiteral("06-album-sent.png")));
  steps = concat(steps, {category(true, QStringLiteral("Playlists")), tick(QStringLiteral("Evening Swim")),
                         grab(QStringLiteral("07-playlist-ticked.png"))});
  steps = concat(steps, send(QStringLiteral("08-playlist-sent.png")));
  steps = concat(
      steps,
      {
          mark(QStringLiteral("sent")),
          grab(QStringLiteral("09-playlist-on-the-watch.png")),
          // The watch's side lists what it now holds; two songs come off.
          category(false, QStringLiteral("Songs")),
          tick(QStringLiteral("Kelp")),
          tick(QStringLiteral("Salt Air")),
          grab(QStringLiteral("10-watch-songs-ticked.png")),
          click(withTextKey(button, QStringLiteral("RemoveFromDevice"))),
          alert(QStringLiteral("RemoveMusicFromDeviceTitle"), 1),
          with(QJsonObject{}, QStringLiteral("waitFile"),
               {{QStringLiteral("path"), storage + QStringLiteral("Spring Tide/01 Kelp.mp3")},
                {QStringLiteral("exists"), false},
                {QStringLiteral("timeoutMs"), 120000}}),
          with(QJsonObject{}, QStringLiteral("waitFile"),
               {{QStringLiteral("path"), storage + QStringLiteral("Spring Tide/02 Salt Air.mp3")},
                {QStringLiteral("exists"), false}}),
          waitGone(select(progress), 60000),
          waitGone(loading, 120000),
          grab(QStringLiteral("11-watch-songs-removed.png")),
          // The computer's side offers them again: their rows have their boxes back.
          category(true, QStringLiteral("Songs")),
          tick(QStringLiteral("Kelp")),
          grab(QStringLiteral("12-songs-offered-again.png")),
          // The music apps tab: the radio on the watch and the store's other
          // music app get rows, the watch app none; the radio comes off.
          with(select(QStringLiteral("QTabBar"), QStringLiteral("tabControl"), page), QStringLiteral("click"),
               {{QStringLiteral("tabKey"), QStringLiteral("MusicApps")}}),
          wait(withText(select(QStringLiteral("QLabel"), {}, QStringLiteral("MusicAppsViewController")),
                        QStringLiteral("Moorland FM")),
               120000),
          wait(withText(select(QStringLiteral("QLabel"), {}, QStringLiteral("MusicAppsViewController")),
                        QStringLiteral("Riverside Radio"))),
          waitGone(withText(select(QStringLiteral("QLabel"), {}, QStringLiteral("MusicAppsViewController")),
                            QStringLiteral("Trail Timer"))),
          grab(QStringLiteral("13-music-apps.png")),
          click(appRow(QStringLiteral("Riverside Radio"))),
          alert(QStringLiteral("RemoveAppTitle"), 0),
          with(QJsonObject{}, QStringLiteral("waitFile"),
               {{QStringLiteral("path"), watchFolder + QStringLiteral("/storages/internal/Dodoze/Apps/RADIO.PRG")},
                {QStringLiteral("exists"), false},
                {QStringLiteral("timeoutMs"), 120000}}),
          grab(QStringLiteral("14-music-app-removed.png")),
          quit(),
      });
  const auto meanwhile = [&] { ASSERT_TRUE(road.reachesMark(QStringLiteral("sent"), 600s)); };
  ASSERT_NO_FATAL_FAILURE(road.drive(steps, 0.2, 300s, meanwhile));
  // The user was asked two things on the way, before each removal (the watch is signed in, its
  // consents apply).
  EXPECT_EQ(road.driverLog().value(QStringLiteral("alerts")).toArray(),
            (QJsonArray{QStringLiteral("RemoveMusicFromDeviceTitle"), QStringLiteral("RemoveAppTitle")}));

  // The three songs left on the watch are the computer's to the byte; the two removed are gone,
  // and the playlist's file stays.
  const QString onWatch = watchFolder + QStringLiteral("/storages/internal/");
  for (const auto& song : kSongs) {
    const QString file = QLatin1String(song.file);
    const bool removed = file.contains(QLatin1String("Kelp")) || file.contains(QLatin1String("Salt Air"));
    const QByteArray original = readFile(music + QLatin1Char('/') + file);
    const QByteArray sent = readFile(onWatch + QStringLiteral("Music/") + file);
    EXPECT_EQ(QFileInfo::exists(onWatch + QStringLiteral("Music/") + file), !removed) << song.file;
    if (removed) continue;
    EXPECT_EQ(sent.size(), original.size()) << song.file;
    EXPECT_EQ(md5(sent), md5(original)) << song.file;
  }
  const QByteArray lines = readFile(onWatch + QStringLiteral("Playlists/Evening Swim.m3u8"));
  EXPECT_TRUE(lines.contains("Music/Harbour Lights/Spring Tide/03 Breakwater.mp3")) << lines.toStdString();
  EXPECT_TRUE(lines.contains("Music/Harbour Lights/Low Tide/01 Drift.mp3")) << lines.toStdString();

  // The radio's removal: its file went, and the configuration written keeps the timer only.
  EXPECT_TRUE(QFileInfo::exists(onWatch + sample_device::kMtpTimerPath));
  const QByteArray configuration = readFile(onWatch + sample_device::kAppsInPath);
  EXPECT_TRUE(configuration.contains(QUuid::fromString(kTimerAppId).toRfc4122()));
  EXPECT_FALSE(configuration.contains(QUuid::fromString(kRadioAppId).toRfc4122()));
}

}  // namespace
