// The music page on the fake service client over a library of real files: the rows of each
// category (cell kinds and heights), the header check box and the selection summary, the
// Stay/Leave question on a change of category, disconnections, sorting by the pop-up, search
// without regard to case and accents, the storage gauge's limit, the transfer flow (category of
// the records, duplicate playlists, arrivals and failures, the result's minimum delay, the
// telemetry, removals that reload), the failed-transfers window, the media player link. Drawn
// for the reviewer.

#include "client/UI/MusicManagement/AlbumModel.h"
#include "client/UI/MusicManagement/DeviceMusicStorageViewController.h"
#include "client/UI/MusicManagement/DuplicatePlaylistTransferViewController.h"
#include "client/UI/MusicManagement/FailedMediaTransfersWindowController.h"
#include "client/UI/MusicManagement/Library/DeviceMediaManager.h"
#include "client/UI/MusicManagement/Library/LibraryMediaHelper.h"
#include "client/UI/MusicManagement/Library/MusicLibrarySources.h"
#include "client/UI/MusicManagement/MediaPlayer.h"
#include "client/UI/MusicManagement/MusicManagementHelpWindowController.h"
#include "client/UI/MusicManagement/MusicManagementViewController.h"
#include "client/UI/MusicManagement/PlaylistModel.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/HelpWindowController.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/ModalWindowController.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/UI/Widgets/SpaceMeter.h"
#include "client/Util/Colors.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/DarkPalette.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/MusicSamples.h"
#include "client/tests/support/PageInspector.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/IPC/SharedRecords.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/OperationTypes.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

constexpr double kScale = 0.05;
constexpr quint32 kUnit = sample_device::kMusicUnitId;
using Role = MusicManagementOutlineViewDelegate::Role;

// The library is written once for the program: ffmpeg takes a moment per file.
const QString& libraryRoot() {
  static QTemporaryDir* dir = new QTemporaryDir;
  static bool written = [] {
    QString why;
    const bool ok = music_samples::writeLibrary(dir->path() + "/Music", &why);
    if (!ok) ADD_FAILURE() << "the sample library cannot be written: " << why.toStdString();
    return ok;
  }();
  static const QString root = dir->path() + "/Music";
  (void)written;
  return root;
}

DeviceOpProgress progress(const OperationToken& token, qint32 phase, const ProgressInfo& info = {}) {
  MutableDeviceOpProgress p(token);
  p.setPhase(phase);
  p.setInfo(info);
  return p;
}

class MusicPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerSharedRecordClasses();
    OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>());
    fake.setListening(true);
    fake.setupConnection();
    fake.setOnCall([this](const FakeIpcClient::Call& call) { answer(call); });
    setMediaProgressWindowRunner([this](quint32, const OperationToken& token, qint64) {
      ++windows;
      if (whileWindowRuns) whileWindowRuns(token);
    });
    ConnectDeviceWindowController::setModalOverride([this](quint32, ServiceClient&) {
      ++connectAsked;
      return connected ? ConnectDeviceWindowController::kConnected : ConnectDeviceWindowController::kCancelled;
    });
  }
  void TearDown() override {
    page.reset();
    window.reset();
    setMediaProgressWindowRunner(nullptr);
    ConnectDeviceWindowController::setModalOverride(nullptr);
  }

  void answer(const FakeIpcClient::Call& call) {
    const QByteArray& s = call.selector;
    if (!s.startsWith("start") || s.startsWith("startGetDeviceStorageInfo") || s.startsWith("startLoadAlbumArt"))
      return;
    const quint64 type = s.startsWith("startRead")              ? kOperationTypeReadMedia
                         : s.startsWith("startWritePlaylists")  ? kOperationTypeWritePlaylist
                         : s.startsWith("startWriteMedia")      ? kOperationTypeWriteMedia
                         : s.startsWith("startRemovePlaylists") ? kOperationTypeDeletePlaylist
                                                                : kOperationTypeDeleteMedia;
    const OperationToken token(QStringLiteral("op%1").arg(++issued), type);
    fake.replyOptional(s, std::optional(token));
    if (type == kOperationTypeReadMedia) {
      ++reads;
      complete(token, kPhaseSucceeded, ProgressInfo{.mediaItems = deviceItems});
    }
  }
  void complete(const OperationToken& token, qint32 phase, const ProgressInfo& info = {}, quint32 unit = kUnit) {
    fake.fire([&](IPCClientListener& l) { l.updateStateChanged(progress(token, phase, info), unit); });
  }
  void storageAnswer(const DeviceStorageInfo& info, quint32 unit = kUnit) {
    fake.fire([&](IPCClientListener& l) { l.getDeviceStorageInfoForDeviceComplete(unit, info); });
  }

  // The page shown in a window of its own, both libraries loaded (the computer's from `roots`,
  // the sample library by default).
  void open(QStringList roots = {}) {
    if (roots.isEmpty()) roots = {libraryRoot()};
    ASSERT_FALSE(libraryRoot().isEmpty());
    deviceItems = music_samples::deviceItems(libraryRoot());
    window = std::make_unique<QWidget>();
    window->resize(980, 640);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    page = std::make_unique<MusicManagementViewController>(std::make_shared<const ClientDevice>(device), fake,
                                                           OAuthUtil::sharedInstance(), nullptr, &banners,
                                                           std::make_shared<FolderMusicLibrarySource>(roots));
    QObject::connect(page.get(), &MusicManagementViewController::mediaLoaded, [this] { ++loads; });
    QObject::connect(page.get(), &MusicManagementViewController::transferFinished, [this] { ++transfers; });
    layout->addWidget(page.get());
    page->viewWillAppear(false);
    window->show();
    page->viewDidAppear(false);
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return loads == 1; }));
    storageAnswer(music_samples::storage());
  }
  void choose(bool local, int row) {
    MediaCategoryTableView* table = local ? page->localMediaTableView() : page->deviceMediaTableView();
    table->selectRow(row);
    local ? page->localMediaTableClicked() : page->deviceMediaTableClicked();
  }
  QModelIndex top(int row) const { return page->outlineViewDelegate()->index(row, 0); }
  QStringList topNames() const {
    QStringList names;
    auto* outline = page->outlineViewDelegate();
    for (int r = 0; r < outline->rowCount(); ++r) names << outline->index(r, 0).data().toString();
    return names;
  }
  MediaModelPtr itemNamed(const QString& name) const {
    for (const auto& item : page->mediaContentTableViewItems())
      if (music_content::sortValue(*item, QStringLiteral("name")).toString() == name ||
          music_content::sortValue(*item, QStringLiteral("title")).toString() == name ||
          music_content::sortValue(*item, QStringLiteral("genre")).toString() == name)
        return item;
    return nullptr;
  }
  SongModelPtr songNamed(const QString& name) const {
    for (const auto& song : page->iTunesHelper().songs())
      if (song->name == name) return song;
    return nullptr;
  }
  static TransferableMediaItem outcome(const MediaItem& item, qint64 status) {
    return TransferableMediaItem(item, status, std::nullopt);
  }
  static ProgressInfo results(const QList<TransferableMediaItem>& outcomes) {
    return ProgressInfo{.transferableMediaItems = outcomes};
  }
  int callsOf(const char* prefix) const {
    int n = 0;
    for (const auto& call : fake.calls()) n += call.selector.startsWith(prefix) ? 1 : 0;
    return n;
  }
  void snapshot(const QString& name) {
    QCoreApplication::processEvents();
    EXPECT_FALSE(ostrel::uitest::saveSnapshot(window.get(), name).isEmpty());
  }

  ostrel::uitest::UiTestEnvironment env{kScale};
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  ostrel::uitest::ProgramBannerBar banners;
  ClientDevice device = music_samples::device();
  QList<DFMediaItem> deviceItems;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<MusicManagementViewController> page;
  std::function<void(const OperationToken&)> whileWindowRuns;
  int issued = 0, reads = 0, windows = 0, connectAsked = 0, loads = 0, transfers = 0;
  bool connected = true;
};

TEST_F(MusicPageTest, EachCategoryHasItsCellKindsRowHeightsAndHeader) {
  env.useShippedStrings();
  open();
  struct Case {
    int category;
    const char* top;
    int topHeight;
    const char* child;
    int childHeight;
    const char* header;
  };
  const Case cases[] = {
      {1, "PlaylistCellView", 50, "DetailedSongCellView", 70, "basicHeaderView"},
      {2, "ArtistCellView", 50, "SimpleAlbumCellView", 70, "basicHeaderView"},
      {3, "AlbumCellView", 70, "SimpleSongCellView", 35, "basicHeaderView"},
      {4, "SongCellView", 70, nullptr, 0, "searchHeaderView"},
      {5, "GenreCellView", 50, "SimpleAlbumCellView", 70, "basicHeaderView"},
      {6, "PodcastCellView", 70, "DetailedPodcastCellView", 60, "basicHeaderView"},
      {7, "AudiobookCellView", 70, "SimpleSongCellView", 35, "basicHeaderView"},
  };
  const char* names[] = {"", "playlists", "artists", "albums", "songs", "genres", "podcasts", "audiobooks"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    choose(true, c.category);
    ASSERT_EQ(page->selectedItemType(), quint64(c.category));
    ASSERT_GT(page->outlineViewDelegate()->rowCount(), 0);
    EXPECT_EQ(page->contentTableHeaderShown()->objectName(), QString::fromLatin1(c.header));
    EXPECT_EQ(top(0).data(Role::kCellIdentifierRole).toString(), QString::fromLatin1(c.top));
    // Every count a row shows agrees with its word ("1 song", never "1 songs").
    for (int row = 0; row < page->outlineViewDelegate()->rowCount(); ++row)
      for (const QVariant& field : top(row).data(Role::kCellFieldsRole).toMap())
        EXPECT_EQ(page_inspector::textFaults(field.toString()), QStringList()) << field.toString().toStdString();
    EXPECT_EQ(top(0).data(Qt::SizeHintRole).toSize().height(), c.topHeight);
    auto* outline = page->outlineViewDelegate();
    if (c.child) {
      const QModelIndex child = outline->index(0, 0, top(0));
      ASSERT_TRUE(child.isValid());
      EXPECT_EQ(child.data(Role::kCellIdentifierRole).toString(), QString::fromLatin1(c.child));
      EXPECT_EQ(child.data(Qt::SizeHintRole).toSize().height(), c.childHeight);
      page->outlineView()->expand(top(0));
    } else {
      // Songs: every row spans the width and opens onto nothing.
      EXPECT_TRUE(outline->hasChildren(top(0)));
      EXPECT_EQ(outline->rowCount(top(0)), 0);
    }
    snapshot(QStringLiteral("music-computer-%1").arg(QLatin1String(names[c.category])));
  }
  // The device's side: its own song and the album's song it holds; no podcasts.
  choose(false, 4);
  EXPECT_FALSE(page->isLocalMediaTableSelected());
  EXPECT_EQ(page->deviceInteractionButton()->text(), QStringLiteral("Remove from Device"));
  EXPECT_EQ(topNames(), (QStringList{"Harbour Lights", "Old Tune"}));
  snapshot(QStringLiteral("music-device-songs"));
  choose(false, 6);
  EXPECT_EQ(page->populatedContentShown(), page->emptyContentView());
  EXPECT_EQ(page->emptyContentViewDescription()->text(),
            QStringLiteral("There are no podcasts on your Forelan 245 Music."));
  snapshot(QStringLiteral("music-device-podcasts-empty"));
}

TEST_F(MusicPageTest, OnDeviceSongsAreMarkedAndTheSummaryCountsTheRest) {
  open();
  // Telemetry of the load: kind 6 with the device and the library's backend.
  ASSERT_FALSE(env.telemetry().events.isEmpty());
  EXPECT_EQ(env.telemetry().events.first().first, 6);
  EXPECT_EQ(env.telemetry().events.first().second.value("musicSource").toString(), QStringLiteral("folder"));
  EXPECT_EQ(env.telemetry().events.first().second.value("unitId").toUInt(), kUnit);
  choose(true, 4);
  const SongModelPtr harbour = songNamed("Harbour Lights");
  ASSERT_TRUE(harbour);
  EXPECT_TRUE(harbour->isOnDevice());
  EXPECT_FALSE(songNamed("Dawn Road")->isOnDevice());
  EXPECT_FALSE(songNamed("Night Swim")) << "a copy-protected file is never offered";
  // Every song ticked: the one on the device stays out of the sum.
  page->searchHeaderViewCheckbox()->setCheckState(Qt::Checked);
  page->headerCheckboxClicked(page->searchHeaderViewCheckbox());
  quint64 size = 0, duration = 0;
  for (const auto& song : page->iTunesHelper().songs()) {
    if (song->isOnDevice()) {
      EXPECT_EQ(song->selectedState(), kSelectedStateOff);
      continue;
    }
    size += song->iTunesMediaItem->fileSize;
    duration += song->duration;
  }
  EXPECT_EQ(page->musicStorageVC()->selectedSize(), size);
  EXPECT_TRUE(page->deviceInteractionButton()->isEnabled());
  EXPECT_FALSE(page->totalDuration()->isHidden());
  EXPECT_TRUE(page->totalDuration()->text().contains(music_content::formattedDuration(duration)));
  // The bar's pieces keep their distance: the total does not run into the button beside it.
  QCoreApplication::processEvents();
  EXPECT_GE(page->deviceInteractionButton()->geometry().left() - page->totalDuration()->geometry().right(), 6);
  EXPECT_GE(page->reloadSpinnerButton()->geometry().left() - page->helpButton()->geometry().right(), 6);
  // One unticked: mixed, and a click on the mixed box ticks all again.
  page->itemChecked(songNamed("Dawn Road").get(), kSelectedStateOff);
  EXPECT_EQ(page->searchHeaderViewCheckbox()->checkState(), Qt::PartiallyChecked);
  EXPECT_TRUE(page->deviceInteractionButton()->isEnabled());
  page->headerCheckboxClicked(page->searchHeaderViewCheckbox());
  EXPECT_EQ(page->searchHeaderViewCheckbox()->checkState(), Qt::Checked);
  EXPECT_EQ(songNamed("Dawn Road")->selectedState(), kSelectedStateOn);
  // On the device's side the duration is not shown.
  EXPECT_EQ(page->outlineViewDelegate()->aggregateSelectedState(), kSelectedStateOn);
}

TEST_F(MusicPageTest, ChangingCategoryWithTicksAsksStayOrLeave) {
  open();
  choose(true, 3);
  page->basicHeaderViewCheckbox()->setCheckState(Qt::Checked);
  page->headerCheckboxClicked(page->basicHeaderViewCheckbox());
  dialogs.answerAlerts({0});
  choose(true, 4);
  ASSERT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts().at(0).messageKey, QStringLiteral("LeaveWithoutSending"));
  EXPECT_EQ(dialogs.alerts().at(0).buttonKeys, (QStringList{"Stay", "Leave"}));
  EXPECT_EQ(page->selectedItemType(), 3u) << "Stay keeps the category";
  EXPECT_EQ(page->localMediaTableView()->selectedRow(), 3);
  EXPECT_NE(page->outlineViewDelegate()->aggregateSelectedState(), kSelectedStateOff) << "and the ticks";
  dialogs.answerAlerts({1});
  choose(true, 4);
  EXPECT_EQ(page->selectedItemType(), 4u);
  EXPECT_EQ(page->outlineViewDelegate()->aggregateSelectedState(), kSelectedStateOff);
  EXPECT_FALSE(page->deviceInteractionButton()->isEnabled());
  // The title row and the chosen row change nothing and ask nothing.
  choose(true, 0);
  choose(true, 4);
  EXPECT_EQ(page->selectedItemType(), 4u);
  EXPECT_EQ(dialogs.alerts().size(), 2);
}

TEST_F(MusicPageTest, OnlyItsOwnDevicesDisconnectionReachesThePage) {
  open();
  const int readsBefore = reads;
  ClientDevice::Fields other = device.fields();
  other.unitID = kUnit + 7;
  fake.fire([&](IPCClientListener& l) { l.deviceDisconnected(ClientDevice(other)); });
  QCoreApplication::processEvents();
  EXPECT_EQ(reads, readsBefore);
  EXPECT_EQ(connectAsked, 0);
  const int loadsBefore = loads;
  fake.fire([&](IPCClientListener& l) { l.deviceDisconnected(device); });
  EXPECT_EQ(connectAsked, 1);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return loads > loadsBefore; }));
  EXPECT_EQ(reads, readsBefore + 1);
  // Hidden and shown again, the page still hears it.
  page->viewWillDisappear(false);
  page->viewWillAppear(false);
  fake.fire([&](IPCClientListener& l) { l.deviceDisconnected(device); });
  EXPECT_EQ(connectAsked, 2);
}

TEST_F(MusicPageTest, SongsSortByThePopUpAndSearchIgnoresCaseAndAccents) {
  // The order of a locale that sorts accented letters with their base letters.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
  const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
  open();
  choose(true, 4);
  struct Case {
    int index;
    QStringList keys;
    QStringList firstNames;
  };
  const Case cases[] = {
      {1,
       {"artistSortKey", "albumSortKey", "trackNumber"},
       {"Dawn Road", "Harbour Lights", "Évora", "Undertow", "Salt Air"}},
      {2, {"albumSortKey", "trackNumber"}, {"Dawn Road", "Harbour Lights", "Évora", "Undertow", "Salt Air"}},
      {3,
       {"genreSortKey", "artistSortKey", "albumSortKey", "trackNumber"},
       {"Undertow", "Salt Air", "Dawn Road", "Harbour Lights", "Évora"}},
      {4, {"duration"}, {"Évora", "Dawn Road", "Salt Air", "Harbour Lights", "Undertow"}},
      {0, {"nameSortKey"}, {"Dawn Road", "Évora", "Harbour Lights", "Salt Air", "Undertow"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    page->searchHeaderSortMethodChanged(c.index);
    QStringList keys;
    for (const auto& d : page->outlineViewDelegate()->sortDescriptors()) keys << d.key;
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(topNames(), c.firstNames);
  }
  page->sortButtonClicked();
  EXPECT_TRUE(page->searchHeaderViewSortButton()->isChecked()) << "on while descending";
  EXPECT_EQ(topNames().first(), QStringLiteral("Undertow"));
  page->sortButtonClicked();
  EXPECT_EQ(topNames().first(), QStringLiteral("Dawn Road"));
  // Search: name, artist or album, without regard to case or accents.
  page->searchHeaderViewSearchField()->setText(QStringLiteral("EVORA"));
  EXPECT_EQ(topNames(), QStringList{"Évora"});
  page->searchHeaderViewSearchField()->setText(QStringLiteral("okafor"));
  EXPECT_EQ(topNames().size(), 2);
  page->searchHeaderViewSearchField()->setText(QStringLiteral("nothing like it"));
  EXPECT_EQ(page->outlineViewDelegate()->rowCount(), 0);
  EXPECT_EQ(page->populatedContentShown(), page->outlineView()) << "an empty search shows an empty outline";
  page->searchHeaderViewSearchField()->clear();
  EXPECT_EQ(topNames().size(), 5);
  // Genres match the genre alone; audiobooks title or author.
  choose(true, 5);
  page->basicHeaderViewSearchField()->setText(QStringLiteral("folk"));
  EXPECT_EQ(topNames(), QStringList{"Folk"});
  page->basicHeaderViewSearchField()->setText(QStringLiteral("kestrel"));
  EXPECT_EQ(page->outlineViewDelegate()->rowCount(), 0);
  choose(true, 7);
  page->basicHeaderViewSearchField()->setText(QStringLiteral("brenner"));
  EXPECT_EQ(page->outlineViewDelegate()->rowCount(), 1);
}

TEST_F(MusicPageTest, TheGaugeCountsASelectionAsLargeAsTheFreeSpaceAsFitting) {
  env.useShippedStrings();
  auto shared = std::make_shared<const ClientDevice>(device);
  QWidget host;
  host.resize(460, 260);
  auto* gauge = new DeviceMusicStorageViewController(shared, fake, &host);
  gauge->setGeometry(0, 0, 230, 240);
  gauge->viewWillAppear();
  EXPECT_EQ(callsOf("startGetDeviceStorageInfoForDevice"), 1);
  EXPECT_EQ(DeviceMusicStorageViewController::getSizeString(0), QStringLiteral("0.00 KB"));
  // Before the answer the free space counts as 0, but the bubble waits for the bar.
  gauge->updateSelectedSize(10);
  EXPECT_TRUE(gauge->overStorageLimit());
  EXPECT_TRUE(gauge->popoverView()->isHidden());
  storageAnswer(music_samples::storage(1000), kUnit + 1);
  EXPECT_EQ(gauge->capacitySpaceLabel()->text(), QStringLiteral("Checking…")) << "another device's answer";
  storageAnswer(music_samples::storage(1000));
  EXPECT_EQ(gauge->freeSpaceLabel()->text(), DeviceMusicStorageViewController::getSizeString(1000));
  gauge->updateSelectedSize(1000);
  EXPECT_FALSE(gauge->overStorageLimit());
  EXPECT_EQ(gauge->freeSize(), 0u);
  EXPECT_EQ(gauge->deviceCapacityMeter()->colors().value(3), Colors::sharedInstance().selectedColor);
  host.show();
  gauge->updateSelectedSize(1001);
  EXPECT_TRUE(gauge->overStorageLimit());
  EXPECT_EQ(gauge->freeSize(), 0u);
  EXPECT_EQ(gauge->freeSpaceLabel()->text(), QStringLiteral("0.00 KB"));
  EXPECT_EQ(gauge->deviceCapacityMeter()->colors().value(3), Colors::sharedInstance().dataFieldColor);
  EXPECT_FALSE(gauge->popoverView()->isHidden());
  // Other content: total less used and free, never below 0.
  EXPECT_EQ(gauge->otherSize(), 3900000000ull - 1200000000ull - 1000);
  storageAnswer(DeviceStorageInfo(0, 0, 0, 0, false, 3000, 4000, 2000));
  EXPECT_EQ(gauge->otherSize(), 0u);
  gauge->updateSelectedSize(500);
  EXPECT_TRUE(gauge->popoverView()->isHidden());
  // No memory card: no line for one; with one, its free space and capacity.
  EXPECT_TRUE(gauge->sdCardCapacityLabel()->isHidden());
  storageAnswer(DeviceStorageInfo(0, 0, 3000000000ull, 8000000000ull, true, 3000, 4000, 2000));
  EXPECT_FALSE(gauge->sdCardCapacityLabel()->isHidden());
  EXPECT_EQ(gauge->sdCardCapacityLabel()->text(),
            QStringLiteral("Memory card: %1 free of %2")
                .arg(DeviceMusicStorageViewController::getSizeString(3000000000ull),
                     DeviceMusicStorageViewController::getSizeString(8000000000ull)));
}

// The IPC client hands callbacks over while a synchronous call waits for its reply: the
// service's storage answer can come inside the question's own call. The gauge, on its own and on
// the page, takes it there as well as later.
TEST_F(MusicPageTest, TheGaugeKeepsAStorageAnswerThatComesInsideItsQuestion) {
  env.useShippedStrings();
  fake.setOnCall([this](const FakeIpcClient::Call& call) {
    if (call.selector.startsWith("startGetDeviceStorageInfoForDevice")) storageAnswer(music_samples::storage(1000));
    else answer(call);
  });
  auto shared = std::make_shared<const ClientDevice>(device);
  QWidget host;
  auto* gauge = new DeviceMusicStorageViewController(shared, fake, &host);
  gauge->viewWillAppear();
  EXPECT_EQ(gauge->capacitySpaceLabel()->text(), DeviceMusicStorageViewController::getSizeString(3900000000ull));
  EXPECT_EQ(gauge->freeSpaceLabel()->text(), DeviceMusicStorageViewController::getSizeString(1000));
  gauge->viewWillDisappear();

  open();
  ASSERT_EQ(callsOf("startGetDeviceStorageInfoForDevice"), 2);
  for (const QLabel* value : {page->musicStorageVC()->capacitySpaceLabel(), page->musicStorageVC()->freeSpaceLabel()})
    EXPECT_NE(value->text(), QStringLiteral("Checking…")) << value->objectName().toStdString();
}

TEST_F(MusicPageTest, TheSendButtonStaysOffWhileTheSelectionDoesNotFit) {
  open();
  storageAnswer(music_samples::storage(1000));
  choose(true, 3);
  page->basicHeaderViewCheckbox()->setCheckState(Qt::Checked);
  page->headerCheckboxClicked(page->basicHeaderViewCheckbox());
  EXPECT_TRUE(page->musicStorageVC()->overStorageLimit());
  EXPECT_FALSE(page->deviceInteractionButton()->isEnabled());
  snapshot(QStringLiteral("music-gauge-over-limit"));
}

TEST_F(MusicPageTest, RecordsTakeTheCategoryOfTheListTheyWereSentFrom) {
  open();
  const quint64 expected[] = {0, 1, 4, 4, 4, 4, 6, 7};
  for (int category = 1; category <= 7; ++category) {
    SCOPED_TRACE(category);
    choose(true, category);
    const MediaItem item = page->getMediaItemFromModel(*songNamed("Dawn Road"));
    EXPECT_EQ(item.categoryType(), expected[category]);
    EXPECT_EQ(item.filePath(), libraryRoot() + "/" + music_samples::tracks().at(0).file);
    EXPECT_EQ(item.fileSize(), quint64(QFileInfo(item.filePath()).size()));
  }
}

TEST_F(MusicPageTest, TwoTickedPlaylistsOfOneNameSendNothing) {
  env.useShippedStrings();
  open();
  choose(true, 1);
  // The two of one name show their folders; the window names them by their name.
  ASSERT_EQ(topNames(), (QStringList{"Evening Swim (Music)", "Evening Swim (Music/Mixes)", "Morning Run"}));
  page->basicHeaderViewCheckbox()->setCheckState(Qt::Checked);
  page->headerCheckboxClicked(page->basicHeaderViewCheckbox());
  QStringList lines;
  dialogs.setOnModal([&](QDialog& dialog) {
    if (auto* modal = qobject_cast<ModalWindowController*>(&dialog)) {
      auto* view = qobject_cast<DuplicatePlaylistTransferViewController*>(modal->customView());
      ASSERT_TRUE(view);
      lines = view->duplicatePlaylists();
      EXPECT_EQ(view->dupePlaylistTableView()->rowHeight(0), 22);
      EXPECT_EQ(view->dupePlaylistTableView()->selectionMode(), QAbstractItemView::NoSelection);
      modal->resize(modal->sizeHint());
      EXPECT_FALSE(ostrel::uitest::saveSnapshot(modal, QStringLiteral("music-duplicate-playlists")).isEmpty());
    }
  });
  dialogs.answerModals({DuplicatePlaylistTransferViewController::kReadMore, 0});
  page->deviceInteractionButtonClicked();
  EXPECT_EQ(lines, QStringList{"Evening Swim (2 selected)"});
  ASSERT_EQ(dialogs.modalNames().size(), 2) << "read more opens the help";
  EXPECT_EQ(callsOf("startWrite"), 0);
  EXPECT_TRUE(page->deviceInteractionButton()->isEnabled());
  EXPECT_EQ(page->outlineViewDelegate()->aggregateSelectedState(), kSelectedStateOn) << "the ticks stay";
  // One of them unticked: the playlists go, the count of their songs in the telemetry.
  page->itemChecked(itemNamed("Evening Swim").get(), kSelectedStateOff);
  whileWindowRuns = [&](const OperationToken& token) { complete(token, kPhaseSucceeded, results({})); };
  page->deviceInteractionButtonClicked();
  EXPECT_EQ(callsOf("startWritePlaylists"), 1);
  ASSERT_FALSE(env.telemetry().events.isEmpty());
  EXPECT_EQ(env.telemetry().events.last().first, 7);
  EXPECT_EQ(env.telemetry().events.last().second.value("transferCount").toULongLong(), 3u);
}

TEST_F(MusicPageTest, ASendMarksWhatArrivedAndKeepsWhatFailedTickedNoSoonerThanTheMinimum) {
  env.useShippedStrings();
  open();
  choose(true, 3);
  const MediaModelPtr album = itemNamed("First Light");
  ASSERT_TRUE(album);
  page->itemChecked(album.get(), kSelectedStateOn);
  const MediaItem dawn = page->getMediaItemFromModel(*songNamed("Dawn Road"));
  const MediaItem evora = page->getMediaItemFromModel(*songNamed("Évora"));
  const int transfersBefore = transfers;
  const auto finished = [&] { return transfers > transfersBefore; };
  // The page's clock is the test's: the results come half way through the minimum, and the clock
  // stands there until the test moves it, however long the machine takes.
  ostrel::uitest::TestClock clock;
  whileWindowRuns = [&](const OperationToken& token) {
    clock.advance(UIConstants::kMinimumDisplayLong / 2);
    complete(token, kPhaseSucceeded,
             results({outcome(dawn, 0), outcome(evora, TransferableMediaItem::kFailed),
                      outcome(evora, TransferableMediaItem::kDeviceFull)}));
  };
  QString header;
  int failedRows = -1;
  dialogs.setOnModal([&](QDialog& dialog) {
    if (auto* failed = qobject_cast<FailedMediaTransfersWindowController*>(&dialog)) {
      header = failed->errorHeaderTextField()->text();
      failedRows = failed->failedTransfersTableView()->rowCount();
      EXPECT_FALSE(ostrel::uitest::saveSnapshot(failed, QStringLiteral("music-failed-transfers")).isEmpty());
    }
  });
  page->deviceInteractionButtonClicked();
  // The page's timer fires and asks the clock more than once: the result still waits.
  ASSERT_TRUE(clock.waitForReads(3));
  EXPECT_FALSE(finished()) << "the result waits for the minimum time";
  clock.advance(UIConstants::kMinimumDisplayLong);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return finished(); }));
  // Two records (the song on the device is not sent again) and their count.
  EXPECT_EQ(env.telemetry().events.last().first, 7);
  EXPECT_EQ(env.telemetry().events.last().second.value("transferCount").toULongLong(), 2u);
  EXPECT_TRUE(songNamed("Dawn Road")->isOnDevice());
  EXPECT_EQ(songNamed("Dawn Road")->selectedState(), kSelectedStateOff);
  EXPECT_FALSE(songNamed("Évora")->isOnDevice());
  EXPECT_EQ(songNamed("Évora")->selectedState(), kSelectedStateOn);
  EXPECT_FALSE(album->isOnDevice());
  EXPECT_NE(album->selectedState(), kSelectedStateOff);
  EXPECT_EQ(header, localizedString(QStringLiteral("StorageLimitReached"))) << "one status 1 decides the texts";
  EXPECT_EQ(failedRows, 2);
  EXPECT_EQ(reads, 1) << "a send does not reload";
  EXPECT_TRUE(page->deviceInteractionButton()->isEnabled());
}

TEST_F(MusicPageTest, FileResultsCountEvenWhenTheOperationFailed) {
  open();
  choose(true, 4);
  page->itemChecked(songNamed("Dawn Road").get(), kSelectedStateOn);
  page->itemChecked(songNamed("Salt Air").get(), kSelectedStateOn);
  const MediaItem dawn = page->getMediaItemFromModel(*songNamed("Dawn Road"));
  const int transfersBefore = transfers;
  const auto finished = [&] { return transfers > transfersBefore; };
  whileWindowRuns = [&](const OperationToken& token) { complete(token, kPhaseFailed, results({outcome(dawn, 0)})); };
  page->deviceInteractionButtonClicked();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return finished(); }));
  EXPECT_TRUE(songNamed("Dawn Road")->isOnDevice());
  EXPECT_EQ(songNamed("Dawn Road")->selectedState(), kSelectedStateOff);
  EXPECT_FALSE(songNamed("Salt Air")->isOnDevice()) << "a file without a result did not arrive";
  EXPECT_EQ(songNamed("Salt Air")->selectedState(), kSelectedStateOn);
}

TEST_F(MusicPageTest, ARemovalReloadsBothSides) {
  open();
  choose(false, 4);
  ASSERT_TRUE(itemNamed("Old Tune"));
  page->itemChecked(itemNamed("Old Tune").get(), kSelectedStateOn);
  EXPECT_TRUE(page->totalDuration()->isHidden()) << "no duration on the device's side";
  const int loadsBefore = loads;
  whileWindowRuns = [&](const OperationToken& token) {
    deviceItems.removeLast();
    complete(token, kPhaseSucceeded);
  };
  const int eventsBefore = int(env.telemetry().events.size());
  // Asked first: Cancel removes nothing.
  dialogs.answerAlerts({0});
  page->deviceInteractionButtonClicked();
  ASSERT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts().at(0).messageKey, "RemoveMusicFromDeviceTitle");
  EXPECT_EQ(dialogs.alerts().at(0).buttonKeys, (QStringList{"Cancel", "Remove"}));
  EXPECT_EQ(callsOf("startRemoveMedia"), 0);
  dialogs.answerAlerts({1});
  page->deviceInteractionButtonClicked();
  EXPECT_EQ(callsOf("startRemoveMedia"), 1);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return loads > loadsBefore; }));
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(topNames(), QStringList{"Harbour Lights"});
  // And told afterwards.
  banners.setFilterUnitID(device.unitID());
  ASSERT_TRUE(banners.currentNotification());
  EXPECT_EQ(banners.currentNotification()->displayText(),
            localizedString(QStringLiteral("MusicRemovedFromDevice")).replace(QLatin1String("%@"), device.model()));
  EXPECT_EQ(env.telemetry().events.size(), eventsBefore + 1) << "only the load's event; none for a removal";
}

// Files named as songs that hold no sound are left out of the library, and the page says so: by
// the file's name for one, by their number for more; a reading that leaves out the same files
// says nothing again.
TEST_F(MusicPageTest, FilesLeftOutOfTheLibraryAreTold) {
  // Good songs beside a folder of its own for the bad files (the sample library's copy-protected
  // file cannot be read either).
  QTemporaryDir folder;
  const QString broken = folder.path() + "/Broken";
  ASSERT_TRUE(QDir().mkpath(broken));
  ostrel::test::writeFile(broken + "/bad.mp3", QByteArray(4096, '\x5a'));
  open({libraryRoot() + "/Kestrel Lane", broken});
  banners.setFilterUnitID(device.unitID());
  const struct {
    const char* name;
    QStringList written;  // before the reading
    QString told;         // empty: no banner
  } steps[] = {
      {"one file, by its name", {}, fillPlaceholders(text("MusicFileUnreadable"), {"bad.mp3"})},
      {"the same file again: nothing new", {}, {}},
      {"two files, by their number", {"empty.mp3"}, fillPlaceholders(text("MusicFilesUnreadable"), {"2"})},
  };
  bool first = true;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    for (const QString& file : step.written) ostrel::test::writeFile(broken + "/" + file, QByteArray());
    if (!first) {
      const int before = loads;
      page->reloadLibraryButtonClicked();
      ASSERT_TRUE(ostrel::test::waitUntil([&] { return loads > before; }));
    }
    first = false;
    const PageNotificationPtr shown = banners.currentNotification();
    EXPECT_EQ(shown ? shown->displayText() : QString(), step.told);
    if (shown && step.told == fillPlaceholders(text("MusicFilesUnreadable"), {"2"})) {
      banners.view()->resize(760, 64);
      ASSERT_TRUE(ostrel::test::waitUntil([&] {
        return banners.displayedNotification() == banners.currentNotification() && banners.topOffset() == 0;
      }));
      EXPECT_FALSE(ostrel::uitest::saveSnapshot(banners.view(), QStringLiteral("music-files-left-out")).isEmpty());
    }
    banners.dismissAllNotificationsForDevice(device.unitID());
  }
  EXPECT_FALSE(songNamed("bad")) << "no song of a file without sound";
  QDir(broken).removeRecursively();
}

// The gauge's figures stay in sight however short the page is: a banner above the page takes
// its height, and the category lists scroll rather than push the gauge out of view.
// The veil over the page while it loads (a send, the connect window's wait) is of the desktop's
// window colour: on a dark palette the page under it and the words on it stay readable, not
// washed out by a white veil.
TEST_F(MusicPageTest, TheLoadingVeilFollowsADarkPalette) {
  const QPalette desktop = QApplication::palette();
  QApplication::setPalette(darkPalette());
  open();
  page->showLoadingView();
  QCoreApplication::processEvents();
  auto* veil = qobject_cast<ColorView*>(page->reloadingLibraryView());
  ASSERT_TRUE(veil);
  ASSERT_TRUE(veil->isVisible());
  const QColor desktopWindow = QApplication::palette().color(QPalette::Window);
  EXPECT_EQ(veil->backgroundColor().rgb(), desktopWindow.rgb());
  EXPECT_LT(veil->backgroundColor().lightness(), 128) << "a light veil on a dark page";
  EXPECT_GT(veil->backgroundColor().alpha(), 128);
  // Drawn for the reviewer as it is (the palette changed under a program that already drew in the
  // light one: the drawn-page inspector's contrast rules are for a program started dark).
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->grab().save(ostrel::uitest::snapshotFolder() + QStringLiteral("/music-loading-dark.png")));
  page->hideLoadingView();
  QApplication::setPalette(desktop);
}

TEST_F(MusicPageTest, TheGaugeStaysInSightOnAShortPage) {
  open();
  auto* gauge = page->musicStorageVC();
  for (const int height : {640, 480, 420}) {
    SCOPED_TRACE(height);
    window->resize(980, height);
    QCoreApplication::processEvents();
    for (QLabel* label : {gauge->capacitySpaceLabel(), gauge->myMusicSpaceLabel(), gauge->otherSpaceLabel(),
                          gauge->selectedSpaceLabel()}) {
      ASSERT_TRUE(label->isVisible());
      EXPECT_EQ(label->visibleRegion().boundingRect().size(), label->size())
          << label->text().toStdString() << " is cut or scrolled out of the side pane";
    }
  }
}

// The chosen category's row stays whole in sight when the side pane gets shorter (a banner above
// the page), for either side's list.
TEST_F(MusicPageTest, TheChosenCategoryStaysInSightWhenThePaneGetsShorter) {
  open();
  auto* pane = page->findChild<QScrollArea*>(QStringLiteral("categoryScrollView"));
  ASSERT_NE(pane, nullptr);
  for (const bool local : {false, true}) {
    SCOPED_TRACE(local ? "the computer's list" : "the device's list");
    window->resize(980, 640);
    QCoreApplication::processEvents();
    choose(local, kMediaCategorySongs);
    MediaCategoryTableView* table = local ? page->localMediaTableView() : page->deviceMediaTableView();
    for (const int height : {560, 500, 460, 420}) {
      SCOPED_TRACE(height);
      window->resize(980, height);
      QCoreApplication::processEvents();
      const QRect row = table->visualRect(table->model()->index(kMediaCategorySongs, 0));
      const QRect shown(table->mapTo(pane->viewport(), row.topLeft()), row.size());
      EXPECT_TRUE(pane->viewport()->rect().contains(shown))
          << "the chosen row at " << shown.top() << "-" << shown.bottom() << " of a pane " << pane->viewport()->height()
          << " px high";
    }
  }
  window->resize(980, 460);
  QCoreApplication::processEvents();
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(window.get(), QStringLiteral("music-page-short-chosen-row")).isEmpty());
}

TEST_F(MusicPageTest, TheFailedWindowListsFailuresAndTellsTheStorageLimitApart) {
  env.useShippedStrings();
  const MediaItem a("Dawn Road", "Kestrel Lane", "First Light", "Folk", 1000, 1, "/m/a.mp3", 4, QDateTime(), 10);
  const MediaItem b("Undertow", "Mira Okafor", "Tidal", "Electronic", 1000, 1, "/m/b.mp3", 4, QDateTime(), 20);
  const MediaItem c("Salt Air", "Mira Okafor", "Tidal", "Electronic", 1000, 2, "/m/c.mp3", 4, QDateTime(), 30);
  FailedMediaTransfersWindowController general(
      {TransferableMediaItem(a, 0, std::nullopt), TransferableMediaItem(b, 4, std::nullopt)}, "Forelan 245 Music");
  EXPECT_FALSE(general.deviceCapacityReached());
  EXPECT_EQ(general.errorHeaderTextField()->text(), QStringLiteral("Error Sending Files"));
  ASSERT_EQ(general.failedTransfersTableView()->rowCount(), 1) << "a transferred file is not listed";
  const QTableWidgetItem* row = general.failedTransfersTableView()->item(0, 0);
  EXPECT_EQ(row->text(), QStringLiteral("Mira Okafor - Tidal - Undertow - /m/b.mp3"));
  EXPECT_EQ(row->toolTip(), row->text());
  FailedMediaTransfersWindowController full(
      {TransferableMediaItem(b, 4, std::nullopt), TransferableMediaItem(c, 1, std::nullopt)}, "Forelan 245 Music");
  EXPECT_TRUE(full.deviceCapacityReached());
  EXPECT_EQ(full.errorHeaderTextField()->text(), localizedString(QStringLiteral("StorageLimitReached")));
  EXPECT_TRUE(full.errorBodyTextField()->text().contains(QStringLiteral("Forelan 245 Music")));
}

TEST_F(MusicPageTest, TheHelpWindowAnswersAndThePageActsOnIt) {
  env.useShippedStrings();
  MusicManagementHelpWindowController help;
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&help, QStringLiteral("music-help")).isEmpty());
  open();
  const int readsBefore = reads;
  const int loadsBefore = loads;
  dialogs.answerModals({MusicManagementHelpWindowController::kReload});
  page->helpButtonClicked();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return loads > loadsBefore; }));
  EXPECT_EQ(reads, readsBefore + 1);
  dialogs.answerModals({MusicManagementHelpWindowController::kReadMore, 0});
  page->helpButtonClicked();
  EXPECT_EQ(dialogs.modalNames().size(), 3) << "read more opens the program's help";
}

TEST(MusicContent, DurationsAreZeroPaddedAndShowHoursFromAnHourAndASecond) {
  EXPECT_EQ(music_content::formattedDuration(185000), QStringLiteral("03:05"));
  EXPECT_EQ(music_content::formattedDuration(185999), QStringLiteral("03:05"));
  EXPECT_EQ(music_content::formattedDuration(3600000), QStringLiteral("60:00"));
  EXPECT_EQ(music_content::formattedDuration(3601000), QStringLiteral("01:00:01"));
  EXPECT_EQ(music_content::formattedDuration(0), QStringLiteral("00:00"));
}

TEST(MusicContent, CaseInsensitiveKeysCollateAndPlainKeysCompareValues) {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
  const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
  QList<MediaModelPtr> songs;
  const struct {
    const char* name;
    quint64 track;
  } rows[] = {{"cherry", 10}, {"Banana", 2}, {"apple", 9}, {"banana", 1}};
  for (const auto& row : rows)
    songs << SongModel::initWithMediaItem(
        MediaItem(QString::fromUtf8(row.name), "A", "B", "C", 1000, row.track, "/m/x.mp3", 4, QDateTime(), 1));
  const auto names = [&] {
    QStringList out;
    for (const auto& s : songs) out << static_cast<const SongModel&>(*s).name;
    return out;
  };
  music_content::sortModels(songs, {{"nameSortKey", true, false}});
  EXPECT_EQ(names(), (QStringList{"Banana", "apple", "banana", "cherry"}));
  // Equal to the collation, "Banana" and "banana" keep their order (stable).
  music_content::sortModels(songs, {{"nameSortKey", true, true}});
  EXPECT_EQ(names(), (QStringList{"apple", "Banana", "banana", "cherry"}));
  // Numbers as numbers: 2 before 10.
  music_content::sortModels(songs, {{"trackNumber", false, false}});
  EXPECT_EQ(names(), (QStringList{"cherry", "apple", "Banana", "banana"}));
}

TEST(MusicContent, SearchFormFoldsCaseAndDropsMarks) {
  EXPECT_TRUE(music_content::containsIgnoringCaseAndAccents(QStringLiteral("Évora"), QStringLiteral("EVO")));
  EXPECT_TRUE(music_content::containsIgnoringCaseAndAccents(QStringLiteral("Straße"), QStringLiteral("STRASSE")));
  EXPECT_TRUE(music_content::containsIgnoringCaseAndAccents(QStringLiteral("Ça va"), QStringLiteral("ca v")));
  EXPECT_FALSE(music_content::containsIgnoringCaseAndAccents(QStringLiteral("Evora"), QStringLiteral("Évoras")));
}

// xdg-mime and gio replaced by recorders on PATH.
TEST_F(MusicPageTest, TheLinkNamesAndStartsTheDefaultPlayerElseTheMusicFolder) {
  env.useShippedStrings();
  QTemporaryDir bin;
  const QString record = bin.path() + "/gio.log";
  const QString answer = bin.path() + "/default";
  ostrel::test::writeFile(bin.path() + "/xdg-mime",
                          QStringLiteral("#!/bin/sh\ncat '%1' 2>/dev/null\n").arg(answer).toUtf8());
  ostrel::test::writeFile(bin.path() + "/gio", QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(record).toUtf8());
  for (const char* tool : {"/xdg-mime", "/gio"})
    QFile::setPermissions(bin.path() + tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", bin.path().toUtf8() + ':' + path);
  const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
  const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
  ostrel::test::writeFile(applications + "/ostrel-test-player.desktop",
                          "[Desktop Entry]\nType=Application\nName=Wren Player\nExec=true\n");
  ostrel::test::writeFile(answer, "ostrel-test-player.desktop\n");
  EXPECT_EQ(media_player::defaultPlayerName(), QStringLiteral("Wren Player"));
  ASSERT_TRUE(media_player::openMediaPlayer());
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return QFileInfo(record).size() > 0; }));
  EXPECT_EQ(QString::fromUtf8(ostrel::test::readFile(record)).trimmed(),
            QStringLiteral("launch ") + applications + "/ostrel-test-player.desktop");
  // A path is not a desktop file id: the music folder opens instead.
  QFile::remove(record);
  ostrel::test::writeFile(answer, "../../evil.desktop\n");
  EXPECT_EQ(media_player::defaultPlayerName(), QString());
  ASSERT_TRUE(media_player::openMediaPlayer());
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return QFileInfo(record).size() > 0; }));
  EXPECT_TRUE(QString::fromUtf8(ostrel::test::readFile(record)).startsWith(QStringLiteral("open ")));
  QFile::remove(applications + "/ostrel-test-player.desktop");
}

}  // namespace
