#include "client/tests/harness/MusicHarness.h"

#include "client/UI/MusicManagement/Apps/MusicAppsViewController.h"
#include "client/UI/MusicManagement/DuplicatePlaylistTransferViewController.h"
#include "client/UI/MusicManagement/FailedMediaTransfersWindowController.h"
#include "client/UI/MusicManagement/Library/MusicLibrarySources.h"
#include "client/UI/MusicManagement/MusicManagementHelpWindowController.h"
#include "client/UI/MusicManagement/MusicManagementViewController.h"
#include "client/UI/Shared/HelpWindowController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Widgets/ModalWindowController.h"
#include "client/tests/support/MusicSamples.h"
#include "client/tests/support/PageWaits.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/OperationTypes.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

namespace music_harness {

namespace {

const QStringList kScenes = {
    QStringLiteral("MusicManagementViewController"), QStringLiteral("MusicManagementHelpWindowController"),
    QStringLiteral("DuplicatePlaylistTransferViewController"), QStringLiteral("FailedMediaTransfersWindowController"),
    QStringLiteral("HelpWindowController")};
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

void settleUntil(const std::function<bool()>& done) { ostrel::test::waitUntil(done, std::chrono::seconds(20)); }

// Gives the next request of that method and path this answer: the store is the simulator the
// caller started (the base addresses lead to it), told through its control address.
bool scriptStore(const QString& method, const QString& path, const QByteArray& body) {
  QNetworkAccessManager network;
  QNetworkRequest request(ServerUtil::serverURL().resolved(QUrl(QStringLiteral("/_sim/script"))));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  const QJsonObject script{{QStringLiteral("method"), method},
                           {QStringLiteral("path"), path},
                           {QStringLiteral("status"), 200},
                           {QStringLiteral("bodyBase64"), QString::fromLatin1(body.toBase64())},
                           {QStringLiteral("headers"), QJsonObject()},
                           {QStringLiteral("delayMs"), 0}};
  QNetworkReply* reply = network.post(request, QJsonDocument(script).toJson(QJsonDocument::Compact));
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  const bool scripted = reply->error() == QNetworkReply::NoError;
  reply->deleteLater();
  return scripted;
}

// The apps tab: the store answers with the watch's store list and the music apps' icons, the
// service with what the watch holds; the tab is made over the fake service.
void prepareAppsTab(FakeIpcClient& fake, const ClientDevice& device) {
  scriptStore(QStringLiteral("GET"), QStringLiteral("/ostrel/appstore/rest/apps/downloads"),
              QJsonDocument(music_samples::appsStore()).toJson(QJsonDocument::Compact));
  for (const auto& [id, colour] : music_samples::appIconColours())
    scriptStore(QStringLiteral("GET"), QStringLiteral("/files/web/zantrio/icons/%1.png").arg(id),
                music_samples::appIconPng(colour));
  OAuthUtil::sharedInstance().storeInfo(OAuthInfo(QStringLiteral("device-token-3000000001"),
                                                  QStringLiteral("device-secret-3000000001"), QStringLiteral("rider")),
                                        device.unitID(), nullptr);
  PageFactory::registerPage(QString::fromLatin1(MusicAppsViewController::kName),
                            [&fake, device](const PageContext& context, const QVariantMap&) -> QWidget* {
                              return new MusicAppsViewController(
                                  std::make_shared<const ClientDevice>(device), fake, OAuthUtil::sharedInstance(),
                                  context.navigationController, context.notificationCenter);
                            });
}

}  // namespace

bool isMusicScene(const QString& pageClass) { return kScenes.contains(pageClass); }

std::unique_ptr<QDialog> makeScene(const QString& pageClass, const QString& tab, FakeIpcClient& fake,
                                   NavigationController& navigation, BannerBar* banners, QSize* windowSize) {
  const QString root = libraryRoot();
  if (pageClass == QLatin1String("MusicManagementHelpWindowController"))
    return std::make_unique<MusicManagementHelpWindowController>();
  // The program's help, on the music topic the music page opens it at.
  if (pageClass == QLatin1String("HelpWindowController")) return std::make_unique<HelpWindowController>(9, &fake);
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
    if (call.selector.startsWith("startReadAppSettings")) {
      const OperationToken token(QStringLiteral("ReadAppSettings-1"), kOperationTypeReadAppSettings);
      fake.replyOptional(call.selector, std::optional(token));
      // Answered once the tab holds the token.
      QTimer::singleShot(0, [&fake, token] {
        MutableDeviceOpProgress progress(token);
        progress.setPhase(kPhaseSucceeded);
        progress.setInfo(ProgressInfo{.response = music_samples::appsRead()});
        fake.fire([&](IPCClientListener& l) { l.updateStateChanged(progress, sample_device::kMusicUnitId); });
      });
      return;
    }
    if (!call.selector.startsWith("startReadMediaItemsForDevice")) return;
    const OperationToken token(QStringLiteral("ReadMediaItems-1"), kOperationTypeReadMedia);
    fake.replyOptional(call.selector, std::optional(token));
    MutableDeviceOpProgress progress(token);
    progress.setPhase(kPhaseSucceeded);
    progress.setInfo(ProgressInfo{.mediaItems = items});
    fake.fire([&](IPCClientListener& l) { l.updateStateChanged(progress, sample_device::kMusicUnitId); });
  });
  if (tab == QLatin1String("apps")) prepareAppsTab(fake, device);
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
  if (tab == QLatin1String("apps")) {
    auto* apps = qobject_cast<MusicAppsViewController*>(page->musicAppsViewController());
    if (!apps) return;
    page->tabControlClicked(1);
    settleUntil([apps] { return apps->state() != MusicAppsViewController::State::Loading; });
    // The icons come from the store once the rows are there.
    ostrel::uitest::picturesLoaded(apps);
    return;
  }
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
