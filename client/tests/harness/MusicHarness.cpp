#include "client/tests/harness/MusicHarness.h"

#include "client/UI/MusicManagement/DuplicatePlaylistTransferViewController.h"
#include "client/UI/MusicManagement/FailedMediaTransfersWindowController.h"
#include "client/UI/MusicManagement/MusicManagementHelpWindowController.h"
#include "client/UI/MusicManagement/MusicManagementViewController.h"
#include "client/UI/Util/ModalWindowController.h"
#include "client/Util/Music/MusicLibrarySources.h"
#include "client/tests/support/MusicSamples.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/OperationTypes.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace music_harness {

namespace {

const QStringList kScenes = {
    QStringLiteral("MusicManagementViewController"), QStringLiteral("MusicManagementHelpWindowController"),
    QStringLiteral("DuplicatePlaylistTransferViewController"), QStringLiteral("FailedMediaTransfersWindowController")};
const QStringList kCategories = {QString(),
                                 QStringLiteral("playlists"),
                                 QStringLiteral("artists"),
                                 QStringLiteral("albums"),
                                 QStringLiteral("songs"),
                                 QStringLiteral("genres"),
                                 QStringLiteral("podcasts"),
                                 QStringLiteral("audiobooks")};

// Written once into the home's cache and kept for the later runs of the same home.
QString libraryRoot() {
  static const QString root = [] {
    const QString cache =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/ostrel-ui-harness");
    const QString done = cache + QStringLiteral("/Music");
    if (QFileInfo::exists(done + QStringLiteral("/.complete"))) return done;
    QDir().mkpath(cache);
    QTemporaryDir fresh(cache + QStringLiteral("/Music-XXXXXX"));
    fresh.setAutoRemove(true);
    if (!fresh.isValid() || !music_samples::writeLibrary(fresh.path())) return QString();
    QFile marker(fresh.path() + QStringLiteral("/.complete"));
    if (!marker.open(QIODevice::WriteOnly)) return QString();
    marker.close();
    // Another run may have finished first: its library serves as well.
    if (QDir().rename(fresh.path(), done)) fresh.setAutoRemove(false);
    return QFileInfo::exists(done + QStringLiteral("/.complete")) ? done : QString();
  }();
  return root;
}

MusicManagementViewController* musicPage(NavigationController& navigation) {
  return qobject_cast<MusicManagementViewController*>(navigation.visibleViewController());
}

void settleUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

bool isMusicScene(const QString& pageClass) { return kScenes.contains(pageClass); }

std::unique_ptr<QDialog> makeScene(const QString& pageClass, const QString&, FakeIpcClient& fake,
                                   NavigationController& navigation, BannerBar* banners, QSize* windowSize) {
  const QString root = libraryRoot();
  if (pageClass == QLatin1String("MusicManagementHelpWindowController"))
    return std::make_unique<MusicManagementHelpWindowController>();
  if (pageClass == QLatin1String("DuplicatePlaylistTransferViewController")) {
    auto window = std::make_unique<ModalWindowController>(
        new DuplicatePlaylistTransferViewController(
            {QStringLiteral("Evening Swim (2 selected)"), QStringLiteral("Long Run Mix (3 selected)")}),
        false);
    return window;
  }
  if (pageClass == QLatin1String("FailedMediaTransfersWindowController")) {
    QList<TransferableMediaItem> outcomes;
    int status = TransferableMediaItem::kDeviceFull;
    const std::optional<Error> noError;
    for (const auto& track : music_samples::tracks().mid(0, 3)) {
      const MediaItem item(track.tags.title, track.tags.artist, track.tags.album, track.tags.genre, 0,
                           quint64(track.tags.track), root + QLatin1Char('/') + track.file, 4, QDateTime(), 1);
      outcomes << TransferableMediaItem(item, status, noError);
      status = TransferableMediaItem::kFailed;
    }
    return std::make_unique<FailedMediaTransfersWindowController>(outcomes, sample_device::kMusicModel);
  }
  // The page over the fake service: the device's read answers with what the watch holds.
  const ClientDevice device = music_samples::device();
  const QList<DFMediaItem> items = music_samples::deviceItems(root);
  fake.setOnCall([&fake, items](const FakeIpcClient::Call& call) {
    if (!call.selector.startsWith("startReadMediaItemsForDevice")) return;
    const OperationToken token(QStringLiteral("ReadMediaItems-1"), kOperationTypeReadMedia);
    fake.replyOptional(call.selector, std::optional(token));
    QVariantList list;
    for (const auto& item : items) list.append(QVariant::fromValue(item));
    MutableDeviceOpProgress progress(token);
    progress.setPhase(kPhaseSucceeded);
    progress.setUserInfo({{QLatin1String(kProgressMediaItemsKey), list}});
    fake.fire([&](IPCClientListener& l) { l.updateStateChanged(progress, sample_device::kMusicUnitId); });
  });
  auto* page = new MusicManagementViewController(std::make_shared<const ClientDevice>(device), fake,
                                                 OAuthUtil::sharedInstance(), &navigation, banners,
                                                 std::make_shared<FolderMusicLibrarySource>(QStringList{root}));
  navigation.setViewControllers({page}, false);
  *windowSize = QSize(980, 680);
  return nullptr;
}

void afterShown(const QString& pageClass, const QString& tab, FakeIpcClient& fake, NavigationController& navigation) {
  if (pageClass != QLatin1String("MusicManagementViewController")) return;
  MusicManagementViewController* page = musicPage(navigation);
  if (!page) return;
  settleUntil([page] { return !page->isLoadingMedia(); });
  const bool overLimit = tab.endsWith(QLatin1String("-over-limit"));
  fake.fire([&](IPCClientListener& l) {
    l.getDeviceStorageInfoForDeviceComplete(sample_device::kMusicUnitId,
                                            music_samples::storage(overLimit ? 1000 : 2200000000ull));
  });
  const QString side = tab.section(QLatin1Char('-'), 0, 0);
  QString category = tab.section(QLatin1Char('-'), 1, 1);
  if (overLimit) category = QStringLiteral("albums");
  const int row = int(kCategories.indexOf(category.isEmpty() ? QStringLiteral("playlists") : category));
  if (row <= 0) return;
  const bool local = side != QLatin1String("device");
  MediaCategoryTableView* table = local ? page->localMediaTableView() : page->deviceMediaTableView();
  table->selectRow(row);
  local ? page->localMediaTableClicked() : page->deviceMediaTableClicked();
  // The first group open, and for the over-limit scene everything ticked.
  if (page->outlineViewDelegate()->rowCount() > 0 && category != QLatin1String("songs"))
    page->outlineView()->expand(page->outlineViewDelegate()->index(0, 0));
  if (overLimit) {
    QCheckBox* box = page->basicHeaderViewCheckbox();
    box->setCheckState(Qt::Checked);
    page->headerCheckboxClicked(box);
  }
}

}  // namespace music_harness
