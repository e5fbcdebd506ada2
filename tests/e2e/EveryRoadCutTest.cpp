// Every road of the demo that writes to a device or waits on the service, cut at its step: the
// service killed, the device pulled and plugged back in within the time its operation waits for
// it, pulled and left out past that time, and the road's question left open while its run ends.
// The demo runs as scripts/run.sh starts it, with its own sample devices and the simulator; the
// rows of a group share its service and its demo home, the groups run as tests of their own. Each
// row ends, within the bound of its steps, on the page that says what happened, with a way on
// (the road offered again, or the next thing to do), and the device shown as it is: connected or
// not, with the software it reports. The walks' pages are kept beside the other snapshots
// (build/ui-snapshots/cut-<road>-<cut>-*.png).

#include "tests/e2e/CutWalk.h"
#include "tests/e2e/Steps.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>
#include <vector>

using namespace e2e;
using namespace e2e::cut_walk;
using namespace e2e::steps;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

const QString kPod = QStringLiteral("QueuePodViewController");
const QString kConnect = QStringLiteral("ConnectDeviceWindowController");
const QString kBanners = QStringLiteral("NotificationViewController");
// The demo's sample navigator.
const QString kNavigator = QStringLiteral("PAVLIN760");
const QString kNavigatorTile = QStringLiteral("Pavlin 760");
// A map update's end with the service.
const QString kMapEndedWithTheService = QStringLiteral(
    "The map update could not be finished: the service stopped. The service starts again by itself; try the update "
    "again then.");

// The header's word for the device shown.
QJsonObject header(const QString& key, int timeoutMs = 120000) {
  return wait(withTextKey(select(QStringLiteral("QLabel"), QStringLiteral("connectionStatus")), key), timeoutMs);
}
QJsonObject connected(int timeoutMs = 120000) { return header(QStringLiteral("UsbConnected"), timeoutMs); }
QJsonObject notConnected(int timeoutMs = 120000) { return header(QStringLiteral("UsbDisconnected"), timeoutMs); }
// The banner that reads `text`, with the banners the demo's new devices bring closed in front of it.
QJsonObject bannerSays(const QString& text, int timeoutMs = 120000) {
  return QJsonObject{{QStringLiteral("op"), QStringLiteral("wait")},
                     {QStringLiteral("name"), QStringLiteral("textField")},
                     {QStringLiteral("within"), kBanners},
                     {QStringLiteral("text"), text},
                     {QStringLiteral("timeoutMs"), timeoutMs}};
}
// A question the program asks, shown and left open.
QJsonObject questionShown(const QString& messageKey) {
  return {{QStringLiteral("op"), QStringLiteral("alert")},
          {QStringLiteral("textKey"), messageKey},
          {QStringLiteral("leaveOpen"), true},
          {QStringLiteral("timeoutMs"), 60000}};
}
QJsonObject questionGone(const QString& messageKey, int timeoutMs = 120000) {
  return {{QStringLiteral("op"), QStringLiteral("alertGone")},
          {QStringLiteral("textKey"), messageKey},
          {QStringLiteral("timeoutMs"), timeoutMs}};
}
QJsonObject enabled(const QJsonObject& selector, int timeoutMs = 60000) {
  return expectValue(selector, QStringLiteral("enabled"), true, timeoutMs);
}
// The way home: the navigation bar's Home, which takes the user there.
QJsonObject homeOffered() { return enabled(select({}, QStringLiteral("homeButton")), 120000); }
// From the hub, where each row begins, to the device's dashboard.
QJsonArray toTheTile(const QString& name) {
  const QString hub = QStringLiteral("DeviceHubView");
  QJsonObject tile = select({}, QStringLiteral("imageView"));
  tile.insert(QStringLiteral("withinName"), hub);
  tile.insert(QStringLiteral("withinNameText"), name);
  return {wait(tile, 120000),
          with(withText(select({}, QStringLiteral("nameField"), hub), name), QStringLiteral("reveal")), click(tile)};
}
// The quit question asked while the run goes on, and left open: it closes by itself once no
// operation runs any more.
QJsonArray quitQuestionWhileItRuns() {
  return {trigger(QStringLiteral("MenuItemQuit")), questionShown(QStringLiteral("QuitConfirmTitle")),
          grab(QStringLiteral("question.png")), questionGone(QStringLiteral("QuitConfirmTitle"))};
}
// The way home from where a row ends, taken: each row ends at the hub.
QJsonArray home() {
  return {homeOffered(), click(select({}, QStringLiteral("homeButton"))),
          wait(select(QStringLiteral("DeviceHubView"), QStringLiteral("DeviceHubView")), 60000)};
}
// The device taken out and plugged back in at once, once the page has seen it go.
QJsonArray outAndBack(Walk& walk, const QString& volume) {
  QJsonArray steps = walk.detach(volume);
  steps.append(notConnected(60000));
  return concat(steps, walk.attach(volume));
}

// ---- The software update of the demo's second Forelan 245 ("Forelan 245 - 1"), which restarts
// only when its user restarts it (a stand-in of the test's own): its software waits on it until
// then, and it comes back with the new version.

const QString kWatch = QStringLiteral("FORELAN245B");
const QString kWatchTile = QStringLiteral("Forelan 245 - 1");
const QString kSoftwareFile = Walk::home() + QStringLiteral("/volumes/FORELAN245B/Dodoze/RemoteSW/GUPDATE.GCD");

QJsonObject waitForFile(const QString& path, int timeoutMs = 120000) {
  return {{QStringLiteral("op"), QStringLiteral("waitFile")},
          {QStringLiteral("path"), path},
          {QStringLiteral("timeoutMs"), timeoutMs}};
}

class SoftwareRoad {
 public:
  explicit SoftwareRoad(Walk& walk) : mWalk(walk) {}

  Row row(Cut cut) {
    QJsonArray steps;
    if (!mStandIn) {
      steps = mWalk.standInFor(kWatch);
      mStandIn = true;
    }
    if (mInstalled) steps = concat(steps, putBack());
    const QJsonObject restartPage = select(QStringLiteral("RestartViewController"));
    switch (cut) {
      case Cut::ServiceKilled:
        // Killed once the software is on the watch: the restart page (made before the loss or
        // after it) follows the watch as the new service sees it, and its restart ends the run
        // as installed.
        steps = concat(steps, toTheSoftwarePage());
        steps = concat(steps, {waitForFile(kSoftwareFile)});
        steps = concat(steps, mWalk.kill());
        steps = concat(steps, {wait(restartPage, 60000), grab(QStringLiteral("restart-after-the-kill.png"))});
        steps = concat(steps, mWalk.restart(kWatch));
        steps = concat(steps, installedEnd());
        break;
      case Cut::PulledAndBack:
        // Pulled during the download and plugged back in when asked: the run goes on.
        steps = concat(steps, toTheSoftwarePageWhileItDownloads());
        steps = concat(steps, mWalk.detach(kWatch));
        steps = concat(steps, {wait(select(kConnect), 60000), grab(QStringLiteral("asked.png"), select(kConnect))});
        steps = concat(steps, mWalk.attach(kWatch));
        steps = concat(steps, {waitGone(select(kConnect), 60000), wait(restartPage, 120000)});
        steps = concat(steps, mWalk.restart(kWatch));
        steps = concat(steps, installedEnd());
        break;
      case Cut::PulledPastTheLimit:
        // Pulled during the download and left out: the service gives up on the watch, the run
        // fails with its reason, and once the watch is back the update is offered again.
        steps = concat(steps, toTheSoftwarePageWhileItDownloads());
        steps = concat(steps, mWalk.detach(kWatch));
        steps = concat(steps, {bannerSays(QStringLiteral("The update could not be installed. The device was "
                                                         "disconnected. Try again or contact Dodoze Product Support.")),
                               waitGone(select(QStringLiteral("UpdateWizardViewController")), 60000), notConnected(),
                               grab(QStringLiteral("away.png"))});
        steps = concat(steps, mWalk.attach(kWatch));
        steps = concat(steps, offeredEnd());
        break;
      case Cut::QuestionOpen:
        // Cancel Update's question open while the software goes onto the watch: the run moves
        // on, the question goes with the page it asked about, and the run ends as installed.
        steps = concat(steps, toTheSoftwarePageWhileItDownloads());
        steps = concat(
            steps,
            {click(select({}, QStringLiteral("cancelButton"), QStringLiteral("SoftwareUpdateViewController"))),
             questionShown(QStringLiteral("LeavePageTitle")), grab(QStringLiteral("question.png")),
             waitForFile(kSoftwareFile), questionGone(QStringLiteral("LeavePageTitle")), wait(restartPage, 120000)});
        steps = concat(steps, mWalk.restart(kWatch));
        steps = concat(steps, installedEnd());
        break;
    }
    return {QStringLiteral("software/") + nameOf(cut), concat(steps, home())};
  }

  // Killed once the software is on the watch, and the update cancelled on the restart page: the
  // watch's dashboard does not offer again what the watch holds, but says it installs when the
  // watch restarts; once it has, the watch runs it.
  Row cancelledAfterTheKill() {
    QJsonArray steps = mInstalled ? putBack() : QJsonArray();
    steps = concat(steps, toTheSoftwarePage());
    steps = concat(steps, {waitForFile(kSoftwareFile)});
    steps = concat(steps, mWalk.kill());
    const QJsonObject restartPage = select(QStringLiteral("RestartViewController"));
    steps = concat(steps, {wait(restartPage, 60000),
                           click(select({}, QStringLiteral("cancelButton"), QStringLiteral("RestartViewController"))),
                           waitGone(select(QStringLiteral("UpdateWizardViewController")), 60000),
                           wait(select(QStringLiteral("DashboardViewController")), 60000)});
    steps = concat(
        steps,
        {wait(select({}, QStringLiteral("noUpdateAvailableView"), kPod), 120000),
         wait(withText(select({}, QStringLiteral("upToDateLabel"), kPod),
                       QStringLiteral("The software update is on your Forelan 245 and installs when it restarts.")),
              120000),
         connected(), grab(QStringLiteral("on-the-watch.png"))});
    steps = concat(steps, mWalk.restart(kWatch));
    mInstalled = true;
    steps = concat(
        steps,
        {wait(withText(select({}, QStringLiteral("upToDateLabel"), kPod), QStringLiteral("Your device is up to date.")),
              120000),
         wait(withText(select({}, QStringLiteral("softwareVersionValueLabel"), kPod), QStringLiteral("3.00"))),
         connected(), grab(QStringLiteral("installed.png"))});
    return {QStringLiteral("software/CancelledAfterTheKill"), concat(steps, home())};
  }

 private:
  // From the hub to the software page of the watch's update (its licence the first time).
  QJsonArray toTheSoftwarePage() {
    QJsonArray steps = toTheTile(kWatchTile);
    steps = concat(steps, {wait(select({}, QStringLiteral("installButton"), kPod), 120000),
                           click(select({}, QStringLiteral("installButton"), kPod))});
    if (!mLicenceAccepted) {
      steps = concat(
          steps,
          {wait(select(QStringLiteral("EulaWindowController")), 60000),
           click(withTextKey(select({}, {}, QStringLiteral("EulaWindowController")), QStringLiteral("Accept")))});
      mLicenceAccepted = true;
    }
    return concat(steps,
                  {wait(select(QStringLiteral("UpdateIntroViewController")), 60000),
                   click(select({}, QStringLiteral("continueButton"), QStringLiteral("UpdateIntroViewController"))),
                   wait(select(QStringLiteral("SoftwareUpdateViewController")), 60000)});
  }
  // The same with the download slowed, so the page stands on it while the row acts (the rate
  // lifted again once the download has begun keeps that download slow).
  QJsonArray toTheSoftwarePageWhileItDownloads() {
    return concat(concat(mWalk.rate(5), toTheSoftwarePage()), mWalk.rate(0));
  }
  // The watch runs the new software: the wizard's banner, the dashboard up to date with 3.00.
  QJsonArray installedEnd() {
    mInstalled = true;
    return {
        bannerSays(QStringLiteral("The update is done: your Forelan 245 now runs software 3.00.")),
        waitGone(select(QStringLiteral("UpdateWizardViewController")), 60000),
        wait(select({}, QStringLiteral("noUpdateAvailableView"), kPod), 120000),
        wait(withText(select({}, QStringLiteral("upToDateLabel"), kPod), QStringLiteral("Your device is up to date.")),
             120000),
        wait(withText(select({}, QStringLiteral("softwareVersionValueLabel"), kPod), QStringLiteral("3.00"))),
        connected(),
        grab(QStringLiteral("installed.png"))};
  }
  // The watch kept its software: the update offered again.
  QJsonArray offeredEnd() {
    return {connected(), wait(select({}, QStringLiteral("installButton"), kPod), 120000),
            enabled(select({}, QStringLiteral("installButton"), kPod)), grab(QStringLiteral("offered.png"))};
  }
  // The watch as the demo brought it, on 2.90 with the update offered.
  QJsonArray putBack() {
    mInstalled = false;
    QJsonArray steps = concat(toTheTile(kWatchTile), mWalk.detach(kWatch));
    steps = concat(steps, {notConnected()});
    steps = concat(steps, mWalk.reset(kWatch));
    steps = concat(steps, mWalk.attach(kWatch));
    return concat(concat(steps, offeredEnd()), home());
  }

  Walk& mWalk;
  bool mStandIn = false;
  bool mLicenceAccepted = false;
  bool mInstalled = false;
};

// ---- Bought content from the navigator's Purchased tab ("Topo Pack Alps"), installed through the
// web-install wizard (its prepare and install steps).

class WebInstallRoad {
 public:
  explicit WebInstallRoad(Walk& walk) : mWalk(walk) {}

  Row row(Cut cut) {
    QJsonArray steps;
    switch (cut) {
      case Cut::ServiceKilled:
        // Killed as the content is prepared: the run ends with the service, and says so.
        steps = concat(toTheInstall(), {wait(select(QStringLiteral("PrepareWebInstallViewController")), 60000)});
        steps = concat(steps, mWalk.kill());
        steps =
            concat(steps, {bannerSays(QStringLiteral("The update could not be finished: the service stopped."), 60000),
                           waitGone(select(QStringLiteral("WebInstallWizardViewController")), 60000)});
        steps = concat(steps, offeredEnd());
        break;
      case Cut::PulledAndBack:
        steps = concat(toTheInstall(), {wait(select(QStringLiteral("PrepareWebInstallViewController")), 60000)});
        steps = concat(steps, outAndBack(mWalk, kNavigator));
        steps = concat(steps, installedEnd());
        break;
      case Cut::PulledPastTheLimit:
        steps = concat(toTheInstall(), {wait(select(QStringLiteral("PrepareWebInstallViewController")), 60000)});
        steps = concat(steps, mWalk.detach(kNavigator));
        steps = concat(steps, {bannerSays(QStringLiteral("The content could not be installed."), 60000),
                               waitGone(select(QStringLiteral("WebInstallWizardViewController")), 60000),
                               notConnected(), grab(QStringLiteral("away.png"))});
        steps = concat(steps, mWalk.attach(kNavigator));
        steps = concat(steps, offeredEnd());
        break;
      case Cut::QuestionOpen:
        steps = concat(toTheInstall(),
                       {wait(select(QStringLiteral("PrepareWebInstallViewController")), 60000),
                        key(QStringLiteral("Escape")), questionShown(QStringLiteral("LeavePageTitle")),
                        grab(QStringLiteral("question.png")), questionGone(QStringLiteral("LeavePageTitle"))});
        steps = concat(steps, installedEnd());
        break;
    }
    return {QStringLiteral("web-install/") + nameOf(cut), concat(steps, home())};
  }

 private:
  QJsonObject installButton() const {
    QJsonObject button = select(QStringLiteral("QPushButton"), QStringLiteral("installButton"),
                                QStringLiteral("PurchasedDLCViewController"));
    button.insert(QStringLiteral("withinName"), QStringLiteral("PurchasedDLCItemViewController"));
    button.insert(QStringLiteral("withinNameText"), QStringLiteral("Topo Pack Alps"));
    return button;
  }
  QJsonArray toThePurchasedTab() {
    return concat(
        toTheTile(kNavigatorTile),
        {wait(select({}, QStringLiteral("ActionPodOptionsViewController")), 120000),
         click(select({}, QStringLiteral("ActionPodOptionsViewController"))),
         wait(select(QStringLiteral("ManageDeviceViewController")), 60000),
         with(select(QStringLiteral("QTabBar"), QStringLiteral("tabControl")), QStringLiteral("click"),
              {{QStringLiteral("tabKey"), QStringLiteral("Purchased")}}),
         waitGone(select({}, QStringLiteral("loadingView"), QStringLiteral("PurchasedDLCViewController")), 60000),
         wait(installButton(), 60000)});
  }
  QJsonArray toTheInstall() {
    return concat(
        toThePurchasedTab(),
        {click(installButton()), wait(select(QStringLiteral("WebInstallIntroViewController")), 60000),
         click(select({}, QStringLiteral("continueButton"), QStringLiteral("WebInstallIntroViewController")))});
  }
  QJsonArray installedEnd() {
    return {bannerSays(QStringLiteral("Installation Complete"), 120000),
            waitGone(select(QStringLiteral("WebInstallWizardViewController")), 60000),
            connected(),
            wait(installButton(), 60000),
            enabled(installButton()),
            grab(QStringLiteral("installed.png"))};
  }
  QJsonArray offeredEnd() {
    return {connected(), wait(installButton(), 60000), enabled(installButton()), grab(QStringLiteral("offered.png"))};
  }

  Walk& mWalk;
};

// ---- The navigator's map update ("Pavlin 760"): its map comes slowly (the demo's answer edited
// to name a slow download of the same bytes) while the progress page stands.

const QString kMapDetails = QStringLiteral("maps/details/010-D1234-00.json");

class MapRoad {
 public:
  explicit MapRoad(Walk& walk) : mWalk(walk) {
    // The navigator's map of its region at 128 bytes a second (eight seconds for its 1 KiB), named so before its
    // first update check.
    mWalk.beforeTheDevices(mWalk.editFixture(kMapDetails, QStringLiteral("downloads/-/1024/13/gmapprom_us.img"),
                                             QStringLiteral("downloads/rate=128/1024/13/gmapprom_us.img")));
  }

  Row row(Cut cut) {
    QJsonArray steps = toTheProgressPage();
    switch (cut) {
      case Cut::ServiceKilled:
        steps = concat(steps, mWalk.kill());
        steps = concat(steps, {bannerSays(kMapEndedWithTheService), waitGone(select(kWizard), 60000)});
        steps = concat(steps, offeredEnd());
        break;
      case Cut::PulledAndBack:
        steps = concat(steps, outAndBack(mWalk, kNavigator));
        steps = concat(steps, installedEnd());
        break;
      case Cut::PulledPastTheLimit:
        steps = concat(steps, mWalk.detach(kNavigator));
        steps = concat(steps, {bannerSays(QStringLiteral("The update could not be installed. The device was "
                                                         "disconnected. Try again or contact Dodoze Product Support.")),
                               waitGone(select(kWizard), 60000), notConnected(), grab(QStringLiteral("away.png"))});
        steps = concat(steps, mWalk.attach(kNavigator));
        steps = concat(steps, offeredEnd());
        break;
      case Cut::QuestionOpen:
        // Cancel Update's question open while the run ends (the navigator left past its time):
        // the question goes with the run it asked about, and the page says how the run ended.
        steps = concat(steps, {click(select({}, QStringLiteral("runCancelButton"), kWizard)),
                               questionShown(QStringLiteral("LeavePageTitle")), grab(QStringLiteral("question.png"))});
        steps = concat(steps, mWalk.detach(kNavigator));
        steps = concat(steps, {questionGone(QStringLiteral("LeavePageTitle")),
                               bannerSays(QStringLiteral("The update could not be installed. The device was "
                                                         "disconnected. Try again or contact Dodoze Product Support.")),
                               waitGone(select(kWizard), 60000), notConnected()});
        steps = concat(steps, mWalk.attach(kNavigator));
        steps = concat(steps, offeredEnd());
        break;
    }
    return {QStringLiteral("map/") + nameOf(cut), concat(steps, home())};
  }

 private:
  const QString kWizard = QStringLiteral("UpdateWizardViewController");
  QJsonArray toTheProgressPage() {
    QJsonArray steps =
        concat(toTheTile(kNavigatorTile), {wait(select({}, QStringLiteral("installButton"), kPod), 120000),
                                           click(select({}, QStringLiteral("installButton"), kPod))});
    if (!mLicenceAccepted) {
      steps = concat(
          steps,
          {wait(select(QStringLiteral("EulaWindowController")), 60000),
           expectValue(select(QStringLiteral("EulaViewController")), QStringLiteral("agreementShown"), true, 60000),
           click(withTextKey(select({}, {}, QStringLiteral("EulaWindowController")), QStringLiteral("Accept")))});
      mLicenceAccepted = true;
    }
    return concat(steps,
                  {wait(select(QStringLiteral("UpdateIntroViewController")), 60000),
                   click(select({}, QStringLiteral("continueButton"), QStringLiteral("UpdateIntroViewController"))),
                   wait(select(QStringLiteral("MapUpdateViewController")), 120000),
                   expectKey(select({}, QStringLiteral("statusField"), QStringLiteral("MapUpdateViewController")),
                             QStringLiteral("text"), QStringLiteral("DownloadingFiles"), 60000)});
  }
  QJsonArray installedEnd() {
    return {bannerSays(QStringLiteral("Your updates are installed.")), waitGone(select(kWizard), 60000), connected(),
            grab(QStringLiteral("installed.png"))};
  }
  QJsonArray offeredEnd() {
    return {connected(), wait(select({}, QStringLiteral("installButton"), kPod), 120000),
            enabled(select({}, QStringLiteral("installButton"), kPod)), grab(QStringLiteral("offered.png"))};
  }
  Walk& mWalk;
  bool mLicenceAccepted = false;
};

// ---- The car head unit's map update ("Torvel 8"): the run ends telling the user to take the
// memory card to the car; pulling it as told asks for nothing, and the card's dashboard says where
// it is.

Row headUnitCardTakenToTheCar(Walk& walk) {
  const QString unit = QStringLiteral("TORVEL8");
  const QString connect = QStringLiteral("ConnectDeviceWindowController");
  const QString wizard = QStringLiteral("UpdateWizardViewController");
  QJsonArray steps =
      concat(toTheTile(QStringLiteral("Torvel 8")),
             {wait(select({}, QStringLiteral("installButton"), kPod), 120000),
              click(select({}, QStringLiteral("installButton"), kPod)),
              wait(select(QStringLiteral("EulaWindowController")), 60000),
              expectValue(select(QStringLiteral("EulaViewController")), QStringLiteral("agreementShown"), true, 60000),
              click(withTextKey(select({}, {}, QStringLiteral("EulaWindowController")), QStringLiteral("Accept"))),
              wait(select(QStringLiteral("UpdateIntroViewController")), 60000),
              click(select({}, QStringLiteral("continueButton"), QStringLiteral("UpdateIntroViewController"))),
              QJsonObject{{QStringLiteral("op"), QStringLiteral("alert")},
                          {QStringLiteral("textKey"), QStringLiteral("ReadyToInstall")},
                          {QStringLiteral("leaveOpen"), true},
                          {QStringLiteral("file"), QStringLiteral("take-the-card.png")},
                          {QStringLiteral("timeoutMs"), 180000}}});
  // As told: the card out of the computer, into the car.
  steps = concat(steps, walk.detach(unit));
  steps =
      concat(steps, {notConnected(60000), waitGone(select(connect), 5000), alert(QStringLiteral("ReadyToInstall"), 0),
                     bannerSays(QStringLiteral("Your updates are installed.")), waitGone(select(wizard), 60000),
                     notConnected(), waitGone(select(connect), 5000), homeOffered(),
                     grab(QStringLiteral("card-in-the-car.png"))});
  steps = concat(steps, walk.attach(unit));
  steps = concat(steps, {connected()});
  return {QStringLiteral("head-unit/CardTakenToTheCarAsTold"), concat(steps, home())};
}
// ---- My Maps of the navigator that takes universal maps ("Camper Van"): a map chosen or given up
// and the changes applied. After an apply the service holds the navigator's universal maps until
// it is plugged in again: the dashboard says so, and Manage Maps asks for that in its own words.

const QString kVan = QStringLiteral("PAVLIN760M");
const QString kVanTile = QStringLiteral("Camper Van");

class MyMapsRoad {
 public:
  explicit MyMapsRoad(Walk& walk) : mWalk(walk) {
    // The universal map at 512 bytes a second (eight seconds for its 4 KiB), named so before the
    // navigator's first check.
    mWalk.beforeTheDevices(mWalk.editFixture(QStringLiteral("maps/universal/updates.json"),
                                             QStringLiteral("downloads/rate=2048/4096/21/gmapcneu.img"),
                                             QStringLiteral("downloads/rate=512/4096/21/gmapcneu.img")));
  }

  Row row(Cut cut) {
    QJsonArray steps;
    if (mApplied) steps = concat(steps, plugBackIn());
    // Killed as the page comes, before or after it started the apply; cut otherwise while the
    // apply runs.
    steps = concat(steps, cut == Cut::ServiceKilled ? toTheProgressPage() : toTheRunningApply());
    switch (cut) {
      case Cut::ServiceKilled:
        steps = concat(steps, mWalk.kill());
        steps = concat(steps, {bannerSays(kMapEndedWithTheService),
                               waitGone(select(QStringLiteral("UniversalMapProgressViewController")), 60000),
                               connected(), homeOffered(), grab(QStringLiteral("ended.png"))});
        break;
      case Cut::PulledAndBack:
        steps = concat(steps, outAndBack(mWalk, kVan));
        steps = concat(steps, appliedEnd());
        break;
      case Cut::PulledPastTheLimit: {
        // The service gives up on the navigator: the page says why and lists the map that did not
        // go on it, with Try Again, which goes on once the navigator is back.
        const QString notApplied = QStringLiteral("OptionalMapsTransferErrorController");
        steps = concat(steps, mWalk.detach(kVan));
        steps = concat(steps, {bannerSays(QStringLiteral("The update could not be installed. The device was "
                                                         "disconnected. Try again or contact Dodoze Product Support.")),
                               wait(select(notApplied), 60000), notConnected(),
                               grab(QStringLiteral("not-applied.png"), select(notApplied))});
        steps = concat(steps, mWalk.attach(kVan));
        steps = concat(steps, {connected(), click(select({}, QStringLiteral("retryButton"), notApplied)),
                               waitGone(select(notApplied), 60000)});
        steps = concat(steps, appliedEnd());
        break;
      }
      case Cut::QuestionOpen:
        steps = concat(steps, quitQuestionWhileItRuns());
        steps = concat(steps, appliedEnd());
        break;
    }
    return {QStringLiteral("my-maps/") + nameOf(cut), concat(steps, home())};
  }

  // After an apply: the dashboard says the navigator is to be plugged in again, and Manage Maps
  // asks for that in the reconnect window's words, whose wait a replug ends.
  Row reconnectAfterTheApply() {
    QJsonArray steps;
    if (!mApplied) {
      steps = toTheProgressPage();
      steps = concat(steps, appliedEnd());
      steps = concat(steps, home());
    }
    const QString connect = QStringLiteral("ConnectDeviceWindowController");
    steps = concat(steps, toTheTile(kVanTile));
    steps = concat(
        steps,
        {wait(withText(select({}, QStringLiteral("upToDateLabel"), kPod),
                       QStringLiteral("Unplug your Camper Van and plug it in again to see its map updates.")),
              120000),
         connected(), grab(QStringLiteral("dashboard.png")),
         click(withTextKey(select(QStringLiteral("QPushButton"), {}, kPod), QStringLiteral("TabMaps"))),
         wait(select(connect), 60000),
         wait(withTextKey(select({}, QStringLiteral("headerLabel"), connect), QStringLiteral("ReconnectDeviceHeader"))),
         wait(withTextKey(select({}, QStringLiteral("bodyLabel"), connect), QStringLiteral("ReconnectDeviceBody"))),
         grab(QStringLiteral("reconnect.png"), select(connect))});
    steps = concat(steps, outAndBack(mWalk, kVan));
    mApplied = false;
    steps =
        concat(steps, {waitGone(select(connect), 60000), wait(select(QStringLiteral("MyMapsViewController")), 60000),
                       connected(), grab(QStringLiteral("my-maps.png"))});
    return {QStringLiteral("my-maps/ReconnectAfterTheApply"), concat(steps, home())};
  }

 private:
  QJsonObject europe() const {
    QJsonObject box =
        select(QStringLiteral("QCheckBox"), QStringLiteral("checkBox"), QStringLiteral("MyMapsViewController"));
    box.insert(QStringLiteral("withinName"), QStringLiteral("MapItemViewController"));
    box.insert(QStringLiteral("withinNameText"), QStringLiteral("Europe"));
    return box;
  }
  // From the hub: Manage Maps, Europe chosen (or given up), Apply Changes, Continue.
  QJsonArray toTheProgressPage() {
    return concat(
        toTheTile(kVanTile),
        {wait(withTextKey(select(QStringLiteral("QPushButton"), {}, kPod), QStringLiteral("TabMaps")), 120000),
         click(withTextKey(select(QStringLiteral("QPushButton"), {}, kPod), QStringLiteral("TabMaps"))),
         wait(europe(), 120000),
         waitGone(select({}, QStringLiteral("loadingView"), QStringLiteral("MyMapsViewController")), 60000),
         click(europe()),
         click(select({}, QStringLiteral("applyChangesButton"), QStringLiteral("MyMapsViewController"))),
         wait(select(QStringLiteral("ApplyChangesViewController")), 30000),
         click(select({}, QStringLiteral("continueButton"), QStringLiteral("ApplyChangesViewController"))),
         wait(select(QStringLiteral("UniversalMapProgressViewController")), 30000)});
  }
  // The same, on until the map comes: the operation runs and has the navigator.
  QJsonArray toTheRunningApply() {
    return concat(toTheProgressPage(), {with(select(QStringLiteral("QProgressBar"), QStringLiteral("progress"),
                                                    QStringLiteral("UniversalMapProgressViewController")),
                                             QStringLiteral("expect"),
                                             {{QStringLiteral("property"), QStringLiteral("value")},
                                              {QStringLiteral("above"), 0},
                                              {QStringLiteral("timeoutMs"), 60000}})});
  }
  QJsonArray appliedEnd() {
    mApplied = true;
    return {bannerSays(QStringLiteral("Your map changes have been applied.")),
            waitGone(select(QStringLiteral("MyMapsViewController")), 60000), connected(), homeOffered(),
            grab(QStringLiteral("applied.png"))};
  }
  // The navigator out and in again: the service lets its universal maps go again.
  QJsonArray plugBackIn() {
    QJsonArray steps = toTheTile(kVanTile);
    steps = concat(steps, outAndBack(mWalk, kVan));
    steps = concat(
        steps, {connected(),
                wait(withTextKey(select(QStringLiteral("QPushButton"), {}, kPod), QStringLiteral("TabMaps")), 120000)});
    mApplied = false;
    return concat(steps, home());
  }

  Walk& mWalk;
  bool mApplied = false;
};

// ---- Roads that follow their operation in a progress window: the bought safety cameras of the
// navigator's Purchased tab, the Wi-Fi watch's back-up and restore, and the bike light's settings.
// Their work is quick (a backup takes its least time of two seconds): a cut lands while the window
// stands, before or after the work itself is done, so each row takes the words of either end, and
// asks the device's state and the way on to be right.

// A banner that begins with one of the texts.
QJsonObject bannerBegins(const QStringList& starts, int timeoutMs = 120000) {
  QJsonObject selector = select({}, QStringLiteral("textField"), kBanners);
  selector.insert(QStringLiteral("textStartsWith"), QJsonArray::fromStringList(starts));
  return wait(selector, timeoutMs);
}

struct WindowRoad {
  QString name;
  QString volume;
  // From the hub to the operation's window, which the last step opens.
  std::function<QJsonArray()> toTheWindow;
  // The starts of its end's words: done, failed (the device gone), and once the service stopped.
  QStringList done;
  QStringList failed;
  // The road offered again once it has ended, from where it ends.
  QJsonArray wayOn;
  QString window = QStringLiteral("OperationProgressWindowController");
};

Row windowRow(Walk& walk, const WindowRoad& road, Cut cut) {
  const QStringList lost{QStringLiteral("The update could not be finished: the service stopped.")};
  QJsonArray steps = concat(road.toTheWindow(), {wait(select(road.window), 60000)});
  switch (cut) {
    case Cut::ServiceKilled:
      steps = concat(steps, walk.kill());
      steps = concat(steps, {bannerBegins(road.done + road.failed + lost), waitGone(select(road.window), 60000),
                             connected(), grab(QStringLiteral("ended.png"))});
      break;
    case Cut::PulledAndBack:
      steps = concat(steps, outAndBack(walk, road.volume));
      steps = concat(steps, {bannerBegins(road.done + road.failed), waitGone(select(road.window), 60000), connected(),
                             grab(QStringLiteral("ended.png"))});
      break;
    case Cut::PulledPastTheLimit:
      steps = concat(steps, walk.detach(road.volume));
      steps = concat(steps, {bannerBegins(road.done + road.failed), waitGone(select(road.window), 60000),
                             notConnected(), grab(QStringLiteral("away.png"))});
      steps = concat(steps, walk.attach(road.volume));
      steps = concat(steps, {connected()});
      break;
    case Cut::QuestionOpen:
      steps = concat(steps, quitQuestionWhileItRuns());
      steps = concat(steps, {bannerBegins(road.done), waitGone(select(road.window), 60000), connected(),
                             grab(QStringLiteral("ended.png"))});
      break;
  }
  steps = concat(steps, road.wayOn);
  return {road.name + QLatin1Char('/') + nameOf(cut), concat(steps, home())};
}

// `questionStands` false: the work is over before the quit question could be asked over it (the
// quit then quits), so no row leaves one open.
QList<Row> everyCut(Walk& walk, const WindowRoad& road, bool questionStands = true) {
  QList<Row> rows;
  for (Cut cut : {Cut::ServiceKilled, Cut::PulledAndBack, Cut::PulledPastTheLimit, Cut::QuestionOpen})
    if (cut != Cut::QuestionOpen || questionStands) rows << windowRow(walk, road, cut);
  return rows;
}

// The management page's tab of a device, from the hub.
QJsonArray toTheManagementTab(const QString& tile, const QString& tabKey) {
  const QJsonArray steps = toTheTile(tile);
  return concat(steps, {wait(select({}, QStringLiteral("ActionPodOptionsViewController")), 120000),
                        click(select({}, QStringLiteral("ActionPodOptionsViewController"))),
                        wait(select(QStringLiteral("ManageDeviceViewController")), 60000),
                        with(select(QStringLiteral("QTabBar"), QStringLiteral("tabControl")), QStringLiteral("click"),
                             {{QStringLiteral("tabKey"), tabKey}})});
}

QJsonObject purchasedInstall(const QString& product) {
  QJsonObject button = select(QStringLiteral("QPushButton"), QStringLiteral("installButton"),
                              QStringLiteral("PurchasedDLCViewController"));
  button.insert(QStringLiteral("withinName"), QStringLiteral("PurchasedDLCItemViewController"));
  button.insert(QStringLiteral("withinNameText"), product);
  return button;
}

WindowRoad safetyCameras() {
  const QJsonObject install = purchasedInstall(QStringLiteral("Safety Cameras Europe"));
  return {
      QStringLiteral("content"),
      kNavigator,
      [install] {
        return concat(
            toTheManagementTab(kNavigatorTile, QStringLiteral("Purchased")),
            {waitGone(select({}, QStringLiteral("loadingView"), QStringLiteral("PurchasedDLCViewController")), 60000),
             wait(install, 60000), click(install)});
      },
      {QStringLiteral("Installation Complete")},
      {QStringLiteral("The content could not be installed.")},
      {wait(install, 60000), enabled(install)}};
}

const QString kWifiWatch = QStringLiteral("FORELAN965");
const QString kWifiWatchTile = QStringLiteral("Forelan 965");

QJsonObject backupButton(const QString& key) {
  return withTextKey(select(QStringLiteral("QPushButton"), {}, QStringLiteral("BackupPodViewController")), key);
}

QJsonArray toTheBackupPod() {
  return concat(toTheManagementTab(kWifiWatchTile, QStringLiteral("TabUtilities")),
                {wait(backupButton(QStringLiteral("BackUpNow")), 60000),
                 with(backupButton(QStringLiteral("BackUpNow")), QStringLiteral("reveal"))});
}

WindowRoad backUp() {
  return {QStringLiteral("backup"),
          kWifiWatch,
          [] { return concat(toTheBackupPod(), {click(backupButton(QStringLiteral("BackUpNow")))}); },
          {QStringLiteral("The backup is done"), QStringLiteral("Nothing was backed up")},
          {QStringLiteral("The device could not be backed up.")},
          {wait(backupButton(QStringLiteral("BackUpNow")), 60000), enabled(backupButton(QStringLiteral("BackUpNow")))}};
}

WindowRoad restore() {
  const QString window = QStringLiteral("RestoreBackupWindowController");
  return {QStringLiteral("restore"),
          kWifiWatch,
          [window] {
            return concat(
                toTheBackupPod(),
                {click(backupButton(QStringLiteral("RestoreFromBackup"))), wait(select(window), 30000),
                 click(withTextKey(select(QStringLiteral("QPushButton"), {}, window), QStringLiteral("Restore"))),
                 waitGone(select(window), 30000)});
          },
          {QStringLiteral("The backup has been restored.")},
          {QStringLiteral("The backup could not be restored.")},
          {wait(backupButton(QStringLiteral("BackUpNow")), 60000), enabled(backupButton(QStringLiteral("BackUpNow")))}};
}

// The bike light's first setting switched over and saved (each row switches it again).
WindowRoad bikeLightSettings() {
  const QString pod = QStringLiteral("ConfigureSettingsPodViewController");
  QJsonObject toggle = select({}, QStringLiteral("toggleButton"), pod);
  QJsonObject save = withTextKey(select(QStringLiteral("QPushButton"), {}, pod), QStringLiteral("Save"));
  return {QStringLiteral("settings"),
          QStringLiteral("HALDEN300"),
          [=] {
            return concat(
                toTheManagementTab(QStringLiteral("Halden 300"), QStringLiteral("TabUtilities")),
                {wait(toggle, 120000), with(select({}, pod), QStringLiteral("reveal")), click(toggle), click(save)});
          },
          {QStringLiteral("Your changes were saved to the device.")},
          {QStringLiteral("Your changes could not be saved.")},
          {wait(toggle, 120000), enabled(save)}};
}

// ---- The Wi-Fi watch's networks ("Forelan 965"): the password of its "Home Network" changed and
// saved, which writes the networks to the watch and waits for its word on the network. The
// device's leave ends the sheet with the words that the device was disconnected; the service's
// end leaves it open with the words for that, and Save and Cancel.

Row wifiRow(Walk& walk, Cut cut, int n) {
  const QString sheet = QStringLiteral("WifiSetupWindowController");
  const QString pod = QStringLiteral("WiFiPodViewController");
  QJsonObject edit = select({}, QStringLiteral("editButton"), pod);
  edit.insert(QStringLiteral("withinName"), QStringLiteral("MainCell"));
  edit.insert(QStringLiteral("withinNameText"), QStringLiteral("Home Network"));
  QJsonArray steps =
      concat(toTheManagementTab(kWifiWatchTile, QStringLiteral("TabUtilities")),
             {wait(select({}, QStringLiteral("addNetworkButton"), pod), 120000),
              waitGone(select({}, QStringLiteral("loadingView"), pod), 60000), wait(edit, 60000),
              with(edit, QStringLiteral("reveal")), click(edit),
              wait(select({}, QStringLiteral("manualPasswordInput"), sheet), 30000),
              with(select({}, QStringLiteral("manualPasswordInput"), sheet), QStringLiteral("type"),
                   {{QStringLiteral("typed"), QStringLiteral("harbour-lights-%1").arg(40 + n)}}),
              click(withTextKey(select(QStringLiteral("QPushButton"), {}, sheet), QStringLiteral("Save")))});
  QJsonObject status = select({}, QStringLiteral("manualStatus"), sheet);
  const auto statusBegins = [&](const QStringList& starts) {
    QJsonObject s = status;
    s.insert(QStringLiteral("textStartsWith"), QJsonArray::fromStringList(starts));
    return wait(s, 120000);
  };
  const QString saved = QStringLiteral("The network is saved on your device");
  const QString lost = QStringLiteral("The network could not be saved: the service stopped.");
  const QString unconfirmed = QStringLiteral("The device did not confirm");
  // The sheet as the user leaves it: its close box, whatever its buttons say then.
  const QJsonArray leaveTheSheet{with(select(sheet), QStringLiteral("close")), waitGone(select(sheet), 30000)};
  switch (cut) {
    case Cut::ServiceKilled:
      steps = concat(steps, walk.kill());
      steps =
          concat(steps, {statusBegins({lost, saved, unconfirmed}), grab(QStringLiteral("sheet.png"), select(sheet))});
      steps = concat(steps, leaveTheSheet);
      steps = concat(steps, {connected()});
      break;
    case Cut::PulledAndBack:
    case Cut::PulledPastTheLimit:
      // The sheet needs the watch: its leave ends the sheet with the words to connect it.
      steps = concat(steps, walk.detach(kWifiWatch));
      steps = concat(steps,
                     {notConnected(60000), alert(QStringLiteral("ConnectDevice"), 0), waitGone(select(sheet), 30000)});
      steps = concat(steps, walk.attach(kWifiWatch));
      steps = concat(steps, {connected()});
      break;
    case Cut::QuestionOpen:
      // No question stands over the sheet's write: the quit question's room is the write's.
      return {};
  }
  steps = concat(steps, {wait(edit, 120000), enabled(edit), grab(QStringLiteral("networks.png"))});
  return {QStringLiteral("wifi/") + nameOf(cut), concat(steps, home())};
}

// ---- The dog-training handheld's sound slots ("Wessel 20"): a slot given another sound from the
// library, which the sound window writes to the handheld and then closes.

Row soundRow(Walk& walk, Cut cut, int n) {
  const QString page = QStringLiteral("SoundViewController");
  const QString chooser = QStringLiteral("SelectSoundWindowController");
  // Each row gives the slot the sound the row before did not.
  const QString sound = n % 2 ? QStringLiteral("Quail Call") : QStringLiteral("Whistle");
  QJsonArray steps =
      concat(toTheTile(QStringLiteral("Wessel 20")),
             {wait(select({}, QStringLiteral("ActionPodSoundViewController")), 60000),
              click(select({}, QStringLiteral("ActionPodSoundViewController"))), wait(select(page), 30000),
              waitGone(select(QStringLiteral("QProgressBar"), {}, page), 60000),
              click(withTextKey(select(QStringLiteral("QPushButton"), {}, page), QStringLiteral("BrowseButtonText"))),
              wait(select(chooser), 30000), click(withText(select(QStringLiteral("QLabel"), {}, chooser), sound)),
              enabled(withTextKey(select(QStringLiteral("QPushButton"), {}, chooser), QStringLiteral("Save"))),
              click(withTextKey(select(QStringLiteral("QPushButton"), {}, chooser), QStringLiteral("Save")))});
  const QStringList done{QStringLiteral("Your changes were saved to the device.")};
  const QStringList failed{QStringLiteral("Your changes could not be saved."),
                           QStringLiteral("The update could not be finished: the service stopped.")};
  switch (cut) {
    case Cut::ServiceKilled:
      steps = concat(steps, walk.kill());
      steps = concat(steps, {bannerBegins(done + failed), waitGone(select(chooser), 60000), connected()});
      break;
    case Cut::PulledAndBack:
      steps = concat(steps, outAndBack(walk, QStringLiteral("WESSEL20")));
      steps = concat(steps, {bannerBegins(done + failed), waitGone(select(chooser), 60000), connected()});
      break;
    case Cut::PulledPastTheLimit:
      steps = concat(steps, walk.detach(QStringLiteral("WESSEL20")));
      steps = concat(steps, {bannerBegins(done + failed), waitGone(select(chooser), 60000), notConnected(),
                             grab(QStringLiteral("away.png"))});
      steps = concat(steps, walk.attach(QStringLiteral("WESSEL20")));
      steps = concat(steps, {connected()});
      break;
    case Cut::QuestionOpen: return {};
  }
  steps = concat(steps, {homeOffered(), grab(QStringLiteral("ended.png"))});
  return {QStringLiteral("sounds/") + nameOf(cut), concat(steps, home())};
}

// ---- A new device added ("Forelan Junior"): the device search's Add, its nickname, and the
// wizard's end on its dashboard. Each row removes it again from its management page first, so it is
// new once more.

Row addDeviceRow(Walk& walk, Cut cut, bool addedBefore) {
  const QString volume = QStringLiteral("FORELANJR");
  const QString tile = QStringLiteral("Forelan Junior");
  const QString nickname = QStringLiteral("NicknameViewController");
  QJsonArray steps;
  if (addedBefore) {
    const QString pod = QStringLiteral("DeleteDevicePodViewController");
    const QString warning = QStringLiteral("DeleteDeviceWarningWindowController");
    steps =
        concat(toTheManagementTab(tile, QStringLiteral("TabUtilities")),
               {wait(select(pod), 30000), with(select(pod), QStringLiteral("reveal")),
                click(withTextKey(select(QStringLiteral("QPushButton"), {}, pod), QStringLiteral("DeleteButtonText"))),
                wait(select(warning), 30000), click(withTextKey(select({}, {}, warning), QStringLiteral("Remove"))),
                wait(select(QStringLiteral("DeviceHubView"), QStringLiteral("AddDeviceHubView")), 60000)});
  }
  QJsonObject add = select({}, QStringLiteral("addButton"));
  add.insert(QStringLiteral("withinName"), QStringLiteral("DDStandardViewController"));
  add.insert(QStringLiteral("withinNameText"), tile);
  steps = concat(steps, {click(select(QStringLiteral("DeviceHubView"), QStringLiteral("AddDeviceHubView"))),
                         wait(select(QStringLiteral("DeviceDetectionViewController")), 60000), wait(add, 120000),
                         click(add), wait(select(nickname), 60000)});
  const QJsonArray next{click(select({}, QStringLiteral("nextButton"), nickname))};
  const QJsonArray onTheDashboard{wait(select(QStringLiteral("DashboardViewController")), 120000),
                                  waitGone(select(QStringLiteral("AddDeviceWizardViewController")), 60000)};
  switch (cut) {
    case Cut::ServiceKilled:
      // Killed while the wizard asks for the nickname: Next goes on with the service started again.
      steps = concat(steps, walk.kill());
      steps = concat(steps, next);
      steps = concat(steps, onTheDashboard);
      steps = concat(steps, {connected()});
      break;
    case Cut::PulledAndBack:
      steps = concat(steps, outAndBack(walk, volume));
      steps = concat(steps, next);
      steps = concat(steps, onTheDashboard);
      steps = concat(steps, {connected()});
      break;
    case Cut::PulledPastTheLimit: {
      // Away when the wizard ends: it asks for the device, whose return ends it.
      const QString connect = QStringLiteral("ConnectDeviceWindowController");
      steps = concat(steps, walk.detach(volume));
      steps = concat(steps, {notConnected()});
      steps = concat(steps, next);
      steps = concat(steps, {wait(select(connect), 60000), grab(QStringLiteral("asked.png"), select(connect))});
      steps = concat(steps, walk.attach(volume));
      steps = concat(steps, {waitGone(select(connect), 60000)});
      steps = concat(steps, onTheDashboard);
      steps = concat(steps, {connected()});
      break;
    }
    case Cut::QuestionOpen: return {};
  }
  steps = concat(steps, {homeOffered(), grab(QStringLiteral("added.png"))});
  return {QStringLiteral("add-device/") + nameOf(cut), concat(steps, home())};
}

// ---- Music sent to the MTP music watch ("Forelan 945", on usbsim, which plugs and unplugs every
// USB device it plays at once). A song is sent quickly: a cut may land before or after it arrived,
// and the row takes either end (the transfer's result, the list of what failed, or the words that
// nothing was sent), then the way on.

Row musicRow(Walk& walk, Cut cut, int n) {
  const QString page = QStringLiteral("MusicManagementViewController");
  const QString window = QStringLiteral("MediaOperationProgressWindowController");
  const QString failedList = QStringLiteral("FailedMediaTransfersWindowController");
  const QStringList songs{QStringLiteral("Dawn Road"), QStringLiteral("Undertow"), QStringLiteral("Harbour Lights"),
                          QStringLiteral("Salt Air")};
  QJsonArray steps = concat(
      toTheTile(QStringLiteral("Forelan 945")),
      {wait(select({}, QStringLiteral("ActionPodMusicViewController")), 120000),
       click(select({}, QStringLiteral("ActionPodMusicViewController"))), wait(select(page), 60000),
       waitGone(select({}, QStringLiteral("reloadingLibraryView")), 120000),
       with(select(QStringLiteral("MediaCategoryTableView"), QStringLiteral("localMediaTableView")),
            QStringLiteral("clickRow"), {{QStringLiteral("rowKey"), QStringLiteral("Songs")}}),
       with(select(QStringLiteral("MusicManagementOutlineView"), QStringLiteral("outlineView")), QStringLiteral("tick"),
            {{QStringLiteral("row"), songs.value(n % songs.size())}, {QStringLiteral("timeoutMs"), 60000}}),
       click(withTextKey(select(QStringLiteral("QPushButton"), QStringLiteral("deviceInteractionButton")),
                         QStringLiteral("SendToDevice"))),
       wait(select(window), 60000)});
  const QJsonObject sent =
      withTextKey(select({}, QStringLiteral("filesCompletedTextField"), window), QStringLiteral("TransferComplete"));
  QJsonObject notSent = select({}, QStringLiteral("textField"), kBanners);
  notSent.insert(QStringLiteral("textStartsWith"), QStringLiteral("The music could not be sent"));
  // Whichever end came, it is read and closed.
  const QJsonArray theEnd{QJsonObject{{QStringLiteral("op"), QStringLiteral("waitAny")},
                                      {QStringLiteral("any"), QJsonArray{sent, notSent, select(failedList)}},
                                      {QStringLiteral("timeoutMs"), 120000}},
                          grab(QStringLiteral("ended.png")),
                          with(select({}, QStringLiteral("cancelButton"), window), QStringLiteral("click"),
                               {{QStringLiteral("ifShown"), true}}),
                          with(select({}, QStringLiteral("closeButton"), failedList), QStringLiteral("click"),
                               {{QStringLiteral("ifShown"), true}}),
                          waitGone(select(window), 60000),
                          waitGone(select(failedList), 60000)};
  switch (cut) {
    case Cut::ServiceKilled:
      steps = concat(steps, walk.kill());
      steps = concat(steps, theEnd);
      steps = concat(steps, {connected()});
      break;
    case Cut::PulledAndBack:
      steps = concat(steps, walk.usb(QStringLiteral("unplug")));
      steps.append(notConnected(60000));
      steps = concat(steps, walk.usb(QStringLiteral("plug")));
      steps = concat(steps, theEnd);
      steps = concat(steps, {connected()});
      break;
    case Cut::PulledPastTheLimit:
      steps = concat(steps, walk.usb(QStringLiteral("unplug")));
      steps = concat(steps, theEnd);
      steps = concat(steps, {notConnected(), grab(QStringLiteral("away.png"))});
      steps = concat(steps, walk.usb(QStringLiteral("plug")));
      steps = concat(steps, {connected()});
      break;
    case Cut::QuestionOpen: return {};
  }
  steps =
      concat(steps, {wait(withTextKey(select(QStringLiteral("QPushButton"), QStringLiteral("deviceInteractionButton")),
                                      QStringLiteral("SendToDevice")),
                          60000),
                     homeOffered()});
  return {QStringLiteral("music/") + nameOf(cut), concat(steps, home())};
}

// ---- The vessel's card jobs ("Sea Breeze"): the bulk marine software put onto the blank memory
// card (MEMCARD) and the "Coastal North America" subscription's charts put onto the chart card
// (CHARTCARD). The service writes the card while the download page stands. A card job waits for
// no card: a card pulled under it ends it at once, also one plugged back in right after, and the
// way on (the road's card page) offers the card as it is then, in or out. Each row starts from the
// card as the demo brought it (and nothing in the chart download folder), and looks at the card's
// files after its end: a failed job leaves the card's own files as they were and none of the
// job's under its name (a file cut short keeps its unfinished name), a finished one the job's
// files whole. (The demo's bought chart is not offered for download: its account's access is
// limited, so no row installs one.)

const QString kVessel = QStringLiteral("Sea Breeze");
const QString kCardPage = QStringLiteral("MarineUpdateSDSelectionViewController");
const QString kCardWizard = QStringLiteral("MarineUpdateWizardViewController");
const QString kCardDownload = QStringLiteral("MarineDownloadViewController");
const QString kCardIntro = QStringLiteral("MarineUpdateIntroViewController");
// A card job's end after a pull, and after the service's end.
const QString kCardRemoved =
    QStringLiteral("The SD card was removed during the update. Insert it again and restart the update.");
const QString kJobEndedWithTheService = QStringLiteral("The update could not be finished: the service stopped.");

// The bytes of an entry of a zip fixture of the simulator's.
QString fixtureEntry(const QString& zip, const QString& entry) {
  QProcess unzip;
  unzip.start(QStringLiteral("unzip"),
              {QStringLiteral("-p"), sourceDir() + QStringLiteral("/tools/simulator/fixtures/") + zip, entry});
  if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0) return {};
  return QString::fromUtf8(unzip.readAllStandardOutput());
}

// A file of the card, as the walk sees it.
QString onTheCard(const QString& volume, const QString& file) {
  return Walk::home() + QStringLiteral("/volumes/") + volume + QLatin1Char('/') + file;
}
QJsonObject fileHolds(const QString& path, const QString& text) {
  return {{QStringLiteral("op"), QStringLiteral("expectFile")},
          {QStringLiteral("path"), path},
          {QStringLiteral("text"), text}};
}
QJsonObject fileHoldsTheBytesOf(const QString& path, const QString& sourceFile) {
  return {{QStringLiteral("op"), QStringLiteral("expectFile")},
          {QStringLiteral("path"), path},
          {QStringLiteral("from"), sourceFile}};
}
QJsonObject noFile(const QString& path) {
  return {{QStringLiteral("op"), QStringLiteral("waitFile")},
          {QStringLiteral("path"), path},
          {QStringLiteral("exists"), false},
          {QStringLiteral("timeoutMs"), 5000}};
}

// What a card job is: where it starts, which card it writes and what the card holds before and
// after it.
struct CardJob {
  QString name;
  QString volume;
  // From the hub to the page the job starts from (the dashboard, the charts page), and on to its
  // card page (the licence asked the first time).
  QJsonArray toTheStart;
  std::function<QJsonArray(bool licence)> toTheCardPage;
  // The card's item in the card menu, as the demo brought the card and after a cut job.
  QString cardItem;
  QString cardItemAfterACut;
  // The menu's header and the other cards it offers, one a line, each line ended: the card comes
  // after them.
  QString otherCards;
  // On the card page with the card chosen: what starts the job (Continue, the question before it).
  QJsonArray start;
  // Where the wizard leaves the user, and the road's button there, offered again.
  QString endPage;
  QJsonObject roadButton;
  // That page as it is once it has heard from the service what it shows.
  QJsonObject endPageSettled;
  // The rate its download is slowed to while a row cuts it (bytes a second): some seconds for the
  // first file it fetches.
  qint64 slowRate = 0;
  // The card as the demo brought it, and as a finished job leaves it.
  QJsonArray untouched;
  QJsonArray written;
  // The finished job's end, from the download page to the page the user is left on.
  QJsonArray done;
};

class CardJobRoad {
 public:
  CardJobRoad(Walk& walk, CardJob job) : mWalk(walk), mJob(std::move(job)) {}

  Row row(Cut cut) {
    QJsonArray steps = concat(asTheDemoBroughtIt(), toTheRunningJob());
    switch (cut) {
      case Cut::ServiceKilled:
        steps = concat(steps, mWalk.kill());
        steps = concat(steps, failedEnd(kJobEndedWithTheService));
        steps = concat(steps, cardOffered());
        break;
      case Cut::PulledAndBack:
        // Pulled and plugged back in as soon as the job has ended with it.
        steps = concat(steps, mWalk.detach(mJob.volume));
        steps = concat(steps, failedEnd(kCardRemoved));
        steps = concat(steps, mWalk.attach(mJob.volume));
        steps = concat(steps, cardOffered());
        break;
      case Cut::PulledPastTheLimit:
        // Left out: the card page the way on opens does not offer it until it is back.
        steps = concat(steps, mWalk.detach(mJob.volume));
        steps = concat(steps, failedEnd(kCardRemoved));
        steps = concat(steps, cardOffered(false));
        break;
      case Cut::QuestionOpen:
        // The quit question asked while the card is written: it goes with the job, which ends
        // with the card written.
        steps = concat(steps, quitQuestionWhileItRuns());
        steps = concat(steps, mJob.done);
        steps = concat(steps, mJob.written);
        mWritten = true;
        break;
    }
    return {mJob.name + QLatin1Char('/') + nameOf(cut), concat(steps, home())};
  }

  // The job run to its end as the user is told, with the card left in.
  QJsonArray finished() {
    QJsonArray steps = concat(concat(asTheDemoBroughtIt(), toTheChosenCard()), mJob.start);
    steps = concat(steps, {wait(select(kCardDownload), 60000)});
    steps = concat(steps, mJob.done);
    mWritten = true;
    return concat(steps, mJob.written);
  }

 private:
  QJsonObject menu() const { return select({}, QStringLiteral("sdSelection"), kCardPage); }
  // The card as the demo brought it: kept the first time, put back after a job wrote or cut it.
  QJsonArray asTheDemoBroughtIt() {
    if (!mKept) {
      // Out and in again once: the card comes last in the card menu, as it does after each reset.
      mKept = true;
      QJsonArray steps = mWalk.keep(mJob.volume);
      steps = concat(steps, mWalk.detach(mJob.volume));
      return concat(steps, mWalk.attach(mJob.volume));
    }
    if (!mWritten && !mCut) return {};
    mWritten = mCut = false;
    QJsonArray steps = mWalk.detach(mJob.volume);
    steps = concat(steps, mWalk.reset(mJob.volume));
    return concat(steps, mWalk.attach(mJob.volume));
  }
  // From the hub to the card page, the card chosen.
  QJsonArray toTheChosenCard() {
    QJsonArray steps = concat(mJob.toTheStart, mJob.toTheCardPage(!mLicenceAccepted));
    mLicenceAccepted = true;
    return concat(steps, {expectValue(menu(), QStringLiteral("items"), mJob.otherCards + mJob.cardItem, 60000),
                          choose(menu(), mJob.cardItem), grab(QStringLiteral("card.png"))});
  }
  // The job started with its download slowed until it has begun, so the page stands on it while
  // the row cuts (the rate lifted once it has begun keeps that download slow).
  QJsonArray toTheRunningJob() {
    mCut = true;
    QJsonArray steps = concat(toTheChosenCard(), mWalk.rate(mJob.slowRate));
    steps = concat(steps, mJob.start);
    steps =
        concat(steps, {wait(select(kCardDownload), 60000),
                       wait(select(QStringLiteral("QLabel"), QStringLiteral("percentComplete"), kCardDownload), 60000),
                       grab(QStringLiteral("writing.png"))});
    return concat(steps, mWalk.rate(0));
  }
  // The job failed with the words; the wizard has gone, and the card holds what it held.
  QJsonArray failedEnd(const QString& words) {
    QJsonArray steps{bannerSays(words, 60000), waitGone(select(kCardWizard), 60000), wait(select(mJob.endPage), 60000),
                     grab(QStringLiteral("ended.png"))};
    return concat(steps, mJob.untouched);
  }
  // The way on: the road's button, and its card page offering the card as it is (in, or out until
  // it comes back while the page stands); Cancel there leaves it.
  QJsonArray cardOffered(bool in = true) {
    QJsonArray steps{wait(mJob.roadButton, 120000), enabled(mJob.roadButton, 120000)};
    steps = concat(steps, mJob.toTheCardPage(false));
    const QString offered = mJob.otherCards + mJob.cardItemAfterACut;
    if (!in) {
      steps = concat(steps, {expectValue(menu(), QStringLiteral("items"), mJob.otherCards.chopped(1), 60000),
                             grab(QStringLiteral("card-away.png"))});
      steps = concat(steps, mWalk.attach(mJob.volume));
    }
    return concat(
        steps, {expectValue(menu(), QStringLiteral("items"), offered, 60000), choose(menu(), mJob.cardItemAfterACut),
                grab(QStringLiteral("card-offered.png")), click(select({}, QStringLiteral("cancelButton"), kCardPage)),
                waitGone(select(kCardWizard), 60000), wait(select(mJob.endPage), 60000), mJob.endPageSettled,
                grab(QStringLiteral("left.png"))});
  }

  Walk& mWalk;
  CardJob mJob;
  bool mKept = false;
  bool mLicenceAccepted = false;
  // The card holds what a job wrote (or may hold what a cut job left): it is put back first.
  bool mWritten = false;
  bool mCut = false;
};

QJsonArray toTheVessel() {
  const QJsonObject name = withText(select({}, QStringLiteral("nameField"), QStringLiteral("DeviceHubView")), kVessel);
  return {wait(name, 120000), with(name, QStringLiteral("reveal")), click(name),
          expectValue(select({}, QStringLiteral("ActionPodMarineChartsViewController")), QStringLiteral("podEnabled"),
                      true, 120000)};
}

// The licence of a marine job, accepted.
QJsonArray marineLicence() {
  return {wait(select(QStringLiteral("EulaWindowController")), 60000),
          expectValue(select(QStringLiteral("EulaViewController")), QStringLiteral("agreementShown"), true, 60000),
          click(withTextKey(select({}, {}, QStringLiteral("EulaWindowController")), QStringLiteral("Accept")))};
}

// The intro page's Continue, once the page has what the job is; the licence the first time.
QJsonArray throughTheIntro(bool licence) {
  QJsonArray steps{wait(select(kCardIntro), 60000), enabled(select({}, QStringLiteral("continueButton"), kCardIntro)),
                   click(select({}, QStringLiteral("continueButton"), kCardIntro))};
  if (licence) steps = concat(steps, marineLicence());
  return concat(steps, {wait(select(kCardPage), 60000)});
}

CardJob marineSoftware() {
  const QString pod = QStringLiteral("MarineQueuePodViewController");
  const QString card = QStringLiteral("MEMCARD");
  const QJsonObject update = select({}, QStringLiteral("swUpdateButton"), pod);
  const QString photo = onTheCard(card, QStringLiteral("DCIM/100DODOZ/IMG_0001.JPG"));
  const QString software = onTheCard(card, QStringLiteral("Dodoze/GUPDATE.GCD"));
  const QString sonar = onTheCard(card, QStringLiteral("Dodoze/Sonar/SONAR.GCD"));
  const QString package = QStringLiteral("marine/software/marine-software.zip");
  const QString instructions = QStringLiteral("MarineBulkSoftwareUpdateInstructionsViewController");
  return {
      QStringLiteral("marine-card"),
      card,
      toTheVessel(),
      [update](bool licence) {
        return concat({wait(update, 120000), click(update)}, throughTheIntro(licence));
      },
      card,
      card,
      QStringLiteral("Select a drive\n"),
      {click(select({}, QStringLiteral("continueButton"), kCardPage)), alert(QStringLiteral("ReformatTitle"), 0)},
      QStringLiteral("DashboardViewController"),
      update,
      // Its checks done: the charts pod is on.
      expectValue(select({}, QStringLiteral("ActionPodMarineChartsViewController")), QStringLiteral("podEnabled"), true,
                  120000),
      // The package's 369 bytes in 15 s.
      24,
      {fileHolds(photo, QStringLiteral("a photo of the camera")), noFile(software), noFile(sonar)},
      {fileHolds(software, fixtureEntry(package, QStringLiteral("Dodoze/GUPDATE.GCD"))),
       fileHolds(sonar, fixtureEntry(package, QStringLiteral("Dodoze/Sonar/SONAR.GCD"))), noFile(photo)},
      {wait(select(instructions), 120000),
       expectKey(select({}, QStringLiteral("pageNote"), instructions), QStringLiteral("text"),
                 QStringLiteral("MarineBulkSWInstructionsNote"), 30000),
       grab(QStringLiteral("instructions.png"))},
  };
}

// The instructions page tells the user to take the card away: pulling it asks for nothing, and
// Close says the updates are installed.
Row marineSoftwareCardTakenAwayAsTold(Walk& walk, CardJobRoad& road) {
  const QString instructions = QStringLiteral("MarineBulkSoftwareUpdateInstructionsViewController");
  QJsonArray steps = road.finished();
  steps = concat(steps, walk.detach(QStringLiteral("MEMCARD")));
  steps = concat(
      steps, {waitGone(select(kConnect), 5000), QJsonObject{{QStringLiteral("op"), QStringLiteral("noAlert")}},
              wait(select(instructions), 5000), grab(QStringLiteral("card-away.png")),
              click(select({}, QStringLiteral("closeButton"), instructions)),
              bannerSays(QStringLiteral("Your updates are installed.")), waitGone(select(instructions), 30000),
              wait(select({}, QStringLiteral("swUpdateButton"), QStringLiteral("MarineQueuePodViewController")), 60000),
              waitGone(select(kConnect), 5000), grab(QStringLiteral("installed.png"))});
  steps = concat(steps, walk.attach(QStringLiteral("MEMCARD")));
  return {QStringLiteral("marine-card/CardTakenAwayAsTold"), concat(steps, home())};
}

CardJob coastalSubscription() {
  const QString card = QStringLiteral("CHARTCARD");
  const QString charts = QStringLiteral("ChartsViewController");
  QJsonObject download = select({}, QStringLiteral("downloadButton"));
  download.insert(QStringLiteral("withinName"), QStringLiteral("ChartSubscriptionsItemViewController"));
  download.insert(QStringLiteral("withinNameText"), QStringLiteral("Coastal North America"));
  const QString code = onTheCard(card, QStringLiteral("Dodoze/lantern.qmv"));
  const QString tile = onTheCard(card, QStringLiteral("Dodoze/Charts/tiles/na/T0001.img"));
  return {
      QStringLiteral("chart-update"),
      card,
      concat(toTheVessel(),
             {click(select({}, QStringLiteral("ActionPodMarineChartsViewController"))), wait(select(charts), 60000)}),
      [download](bool licence) {
        return concat({wait(download, 120000), enabled(download, 120000), click(download)}, throughTheIntro(licence));
      },
      card + QStringLiteral(" (no subscription charts)"),
      // The job gives the card its manifest as it starts.
      card + QStringLiteral(" (subscription charts)"),
      QStringLiteral("Select a drive\nMEMCARD (no subscription charts)\nMAPCARD (City Navigator Europe SD) (no "
                     "subscription charts)\n"),
      {enabled(select({}, QStringLiteral("continueButton"), kCardPage)),
       click(select({}, QStringLiteral("continueButton"), kCardPage)), alert(QStringLiteral("DownloadChartHeader"), 0)},
      charts,
      download,
      enabled(download, 120000),
      // The subscription's manifest first, its 8 KiB in 8 s.
      1024,
      {fileHolds(code, QStringLiteral("QMVAAA")), noFile(tile)},
      {fileHolds(code, QStringLiteral("QMVAAA")),
       fileHoldsTheBytesOf(tile, QStringLiteral("tools/simulator/fixtures/marine/tiles/T0001.img"))},
      {bannerSays(QStringLiteral("Your subscription charts are up to date.")), waitGone(select(kCardWizard), 60000),
       wait(select(charts), 60000), grab(QStringLiteral("updated.png"))},
  };
}

// ---- The Wi-Fi watch's apps page ("Forelan 965"): a store app the user chose for the watch
// ("Trail Timer 2") sent to it, which has the store queue the app for the watch and the service
// download it and write it onto the watch with the watch's app list. The app's download stands
// (the simulator holds its answer) while the row cuts it. An install cut short stays on the
// store's queue of the watch: the watch's next sync brings it, and the page shows it then. A row
// after one that left the app on the watch takes it off again first (the page's removal, asked and
// answered).

const QString kAppFile = QStringLiteral("/download-service/files/A1B2C3D4-0000-4000-8000-000000000001.PRG");
const QByteArray kAppBytes = QByteArrayLiteral("Trail Timer 2, version 13\n");

class AppsRoad {
 public:
  explicit AppsRoad(Walk& walk) : mWalk(walk) {}

  Row row(Cut cut) {
    QJsonArray steps = toTheAppsPage();
    if (mInstalled) steps = concat(steps, removed());
    steps = concat(steps, mWalk.hold(kAppFile, kAppBytes));
    steps = concat(steps, {click(action())});
    steps = concat(steps, mWalk.heldCame());
    switch (cut) {
      case Cut::ServiceKilled:
        // The install goes with the service. The new service finds the watch and syncs it, which
        // brings the app the store still holds for it, before the page's read of the watch: the
        // page shows the app on the watch, and says so.
        steps = concat(steps, mWalk.kill());
        steps = concat(steps, mWalk.release());
        steps = concat(steps, {bannerSays(QStringLiteral("The service stopped while Trail Timer 2 was sent to your "
                                                         "Forelan 965, but the app is on the device."))});
        steps = concat(steps, onTheWatch());
        break;
      case Cut::PulledAndBack:
        // The page gives the install up as its watch leaves, and says so; the watch's sync as it
        // comes back brings the app.
        steps = concat(steps, outAndBack(mWalk, kWifiWatch));
        steps =
            concat(steps, {notSent(QStringLiteral("the device was disconnected. The app goes to the device with "
                                                  "its next sync, or send it again once the device is connected."))});
        steps = concat(steps, mWalk.release());
        steps = concat(steps, onTheWatch());
        break;
      case Cut::PulledPastTheLimit:
        // The page gives the install up as soon as its watch leaves (it does not wait out the
        // service's time for the watch), so the time away changes nothing for it: away, the page
        // asks for the watch, with the words that the app was not sent; the watch back, the page
        // reads it, and its sync brings the app.
        steps = concat(steps, mWalk.detach(kWifiWatch));
        steps = concat(steps, {notConnected(60000), wait(select(kConnect), 60000),
                               grab(QStringLiteral("asked.png"), select(kConnect)),
                               notSent(QStringLiteral("the device was disconnected. The app goes to the device with "
                                                      "its next sync, or send it again once the device is connected.")),
                               grab(QStringLiteral("away.png"))});
        steps = concat(steps, mWalk.release());
        steps = concat(steps, mWalk.attach(kWifiWatch));
        steps = concat(steps, {waitGone(select(kConnect), 60000)});
        steps = concat(steps, onTheWatch());
        break;
      case Cut::QuestionOpen:
        // The quit question open while the app goes onto the watch: it closes by itself once the
        // install has ended.
        steps = concat(
            steps, {trigger(QStringLiteral("MenuItemQuit")), drawn(questionShown(QStringLiteral("QuitConfirmTitle")))});
        steps = concat(steps, mWalk.release());
        steps = concat(steps, {questionGone(QStringLiteral("QuitConfirmTitle"))});
        steps = concat(steps, onTheWatch());
        break;
    }
    return {QStringLiteral("apps/") + nameOf(cut), concat(steps, home())};
  }

  // The removal's question open while the watch leaves: it closes with nothing removed, the page
  // asks for the watch, and once it is back the app is still on it, its removal offered again.
  Row removalAskedWhileTheWatchLeaves() {
    QJsonArray steps = toTheAppsPage();
    if (!mInstalled) steps = concat(steps, concat({click(action())}, onTheWatch()));
    steps = concat(steps, {expectKey(action(), QStringLiteral("toolTip"), QStringLiteral("RemoveFromDevice"), 60000),
                           click(action()), drawn(questionShown(QStringLiteral("RemoveAppTitle")))});
    steps = concat(steps, mWalk.detach(kWifiWatch));
    steps = concat(steps, {questionGone(QStringLiteral("RemoveAppTitle"), 60000), notConnected(60000),
                           wait(select(kConnect), 60000)});
    steps = concat(steps, mWalk.attach(kWifiWatch));
    steps = concat(steps, {waitGone(select(kConnect), 60000)});
    steps = concat(steps, onTheWatch());
    return {QStringLiteral("apps/RemovalAskedWhileTheWatchLeaves"), concat(steps, home())};
  }

 private:
  // The question's step with its picture.
  static QJsonObject drawn(QJsonObject question) {
    question.insert(QStringLiteral("file"), QStringLiteral("question.png"));
    return question;
  }
  static QJsonObject action(const QString& app = QStringLiteral("Trail Timer 2")) {
    QJsonObject button = select({}, QStringLiteral("actionButton"));
    button.insert(QStringLiteral("withinName"), QStringLiteral("storeItemRow"));
    button.insert(QStringLiteral("withinNameText"), app);
    return button;
  }
  // From the hub to the watch's apps page, every app listed.
  static QJsonArray toTheAppsPage() {
    const QString page = QStringLiteral("ManageAppsViewController");
    return concat(
        toTheTile(kWifiWatchTile),
        {wait(select({}, QStringLiteral("ActionPodAppsViewController")), 120000),
         click(select({}, QStringLiteral("ActionPodAppsViewController"))), wait(select(page), 60000),
         wait(select({}, QStringLiteral("actionButton"), page), 120000),
         choose(select(QStringLiteral("QComboBox"), {}, page), QStringLiteral("All")), wait(action(), 60000)});
  }
  // The alert that the app was not sent, and why, read and answered.
  static QJsonObject notSent(const QString& why) {
    return {
        {QStringLiteral("op"), QStringLiteral("alert")},
        {QStringLiteral("textKey"), QStringLiteral("AppInstallFailedTitle")},
        {QStringLiteral("informative"), QStringLiteral("Trail Timer 2 could not be sent to your Forelan 965: ") + why},
        {QStringLiteral("button"), 0},
        {QStringLiteral("file"), QStringLiteral("told.png")},
        {QStringLiteral("timeoutMs"), 60000}};
  }
  // The app on the watch, as the page shows it once its list is read (no spinner of its loading,
  // none of a row at work): its row offers its removal, the watch face the watch had is still on
  // it, the page's actions are offered again and the watch is connected.
  QJsonArray onTheWatch() {
    mInstalled = true;
    return {waitGone(select(QStringLiteral("QProgressBar"), {}, QStringLiteral("ManageAppsViewController")), 120000),
            expectKey(action(), QStringLiteral("toolTip"), QStringLiteral("RemoveFromDevice"), 120000),
            enabled(action(), 60000),
            expectKey(action(QStringLiteral("Harbour Dial")), QStringLiteral("toolTip"),
                      QStringLiteral("RemoveFromDevice")),
            enabled(withTextKey(select(QStringLiteral("QPushButton"), {}, QStringLiteral("ManageAppsViewController")),
                                QStringLiteral("RearrangeApplications"))),
            connected(),
            grab(QStringLiteral("installed.png"))};
  }
  // The app taken off the watch again.
  QJsonArray removed() {
    mInstalled = false;
    return {expectKey(action(), QStringLiteral("toolTip"), QStringLiteral("RemoveFromDevice"), 60000),
            enabled(action()),
            click(action()),
            alert(QStringLiteral("RemoveAppTitle"), 0),
            expectKey(action(), QStringLiteral("toolTip"), QStringLiteral("SendToDevice"), 120000),
            enabled(action(), 60000)};
  }

  Walk& mWalk;
  bool mInstalled = false;
};

// ---- The table

struct Group {
  const char* name;
  std::function<QList<Row>(Walk&)> rows;
};

void PrintTo(const Group& group, std::ostream* os) { *os << group.name; }

const std::vector<Group>& groups() {
  static const std::vector<Group> all{
      {"Software",
       [](Walk& walk) {
         SoftwareRoad road(walk);
         return QList<Row>{road.row(Cut::ServiceKilled), road.row(Cut::PulledAndBack),
                           road.row(Cut::PulledPastTheLimit), road.row(Cut::QuestionOpen),
                           road.cancelledAfterTheKill()};
       }},
      {"Map",
       [](Walk& walk) {
         MapRoad road(walk);
         // The map installs in the last row only: the service counts it installed from then on.
         return QList<Row>{road.row(Cut::ServiceKilled), road.row(Cut::PulledPastTheLimit), road.row(Cut::QuestionOpen),
                           road.row(Cut::PulledAndBack), headUnitCardTakenToTheCar(walk)};
       }},
      {"MyMaps",
       [](Walk& walk) {
         MyMapsRoad road(walk);
         return QList<Row>{road.row(Cut::ServiceKilled), road.row(Cut::PulledAndBack), road.reconnectAfterTheApply(),
                           road.row(Cut::PulledPastTheLimit), road.row(Cut::QuestionOpen)};
       }},
      {"Content",
       [](Walk& walk) {
         // The cameras' region at 512 bytes a second (eight seconds for its 4 KiB), named so before
         // the Purchased tab reads its download details: the window stands while a row cuts.
         walk.beforeTheDevices(walk.editFixture(QStringLiteral("content/units/3923456789/download-details.json"),
                                                QStringLiteral("downloads/-/4096/31/EU1.gpi"),
                                                QStringLiteral("downloads/rate=512/4096/31/EU1.gpi")));
         return everyCut(walk, safetyCameras());
       }},
      {"Backup", [](Walk& walk) { return everyCut(walk, backUp()) + everyCut(walk, restore()); }},
      // The light takes its settings at once: no question stands over the save.
      {"Settings", [](Walk& walk) { return everyCut(walk, bikeLightSettings(), false); }},
      {"Sounds",
       [](Walk& walk) {
         return QList<Row>{soundRow(walk, Cut::ServiceKilled, 1), soundRow(walk, Cut::PulledAndBack, 2),
                           soundRow(walk, Cut::PulledPastTheLimit, 3)};
       }},
      {"AddDevice",
       [](Walk& walk) {
         return QList<Row>{addDeviceRow(walk, Cut::ServiceKilled, false), addDeviceRow(walk, Cut::PulledAndBack, true),
                           addDeviceRow(walk, Cut::PulledPastTheLimit, true)};
       }},
      {"Music",
       [](Walk& walk) {
         return QList<Row>{musicRow(walk, Cut::ServiceKilled, 0), musicRow(walk, Cut::PulledAndBack, 1),
                           musicRow(walk, Cut::PulledPastTheLimit, 2)};
       }},
      {"Wifi",
       [](Walk& walk) {
         return QList<Row>{wifiRow(walk, Cut::ServiceKilled, 1), wifiRow(walk, Cut::PulledAndBack, 2),
                           wifiRow(walk, Cut::PulledPastTheLimit, 3)};
       }},
      {"WebInstall",
       [](Walk& walk) {
         WebInstallRoad road(walk);
         return QList<Row>{road.row(Cut::ServiceKilled), road.row(Cut::PulledAndBack),
                           road.row(Cut::PulledPastTheLimit), road.row(Cut::QuestionOpen)};
       }},
      {"MarineCard",
       [](Walk& walk) {
         CardJobRoad road(walk, marineSoftware());
         QList<Row> rows{road.row(Cut::ServiceKilled), road.row(Cut::PulledAndBack), road.row(Cut::PulledPastTheLimit)};
         rows << marineSoftwareCardTakenAwayAsTold(walk, road) << road.row(Cut::QuestionOpen);
         return rows;
       }},
      {"ChartUpdate",
       [](Walk& walk) {
         CardJobRoad road(walk, coastalSubscription());
         return QList<Row>{road.row(Cut::ServiceKilled), road.row(Cut::PulledAndBack),
                           road.row(Cut::PulledPastTheLimit), road.row(Cut::QuestionOpen)};
       }},
      {"Apps",
       [](Walk& walk) {
         AppsRoad road(walk);
         return QList<Row>{road.row(Cut::ServiceKilled), road.row(Cut::PulledAndBack),
                           road.row(Cut::PulledPastTheLimit), road.row(Cut::QuestionOpen),
                           road.removalAskedWhileTheWatchLeaves()};
       }},
  };
  return all;
}

class EveryRoadCut : public ::testing::TestWithParam<Group> {};

TEST_P(EveryRoadCut, EachRowEndsOnWhatHappenedWithAWayOnAndTheDeviceAsItIs) {
  const Group& group = GetParam();
  Walk walk;
  const QList<Row> rows = group.rows(walk);
  const QString home = QDir::homePath() + QStringLiteral("/cut-") + QString::fromLatin1(group.name);
  runCutWalk(home, walk, rows, 10min, QStringLiteral("cut-"));
}

INSTANTIATE_TEST_SUITE_P(, EveryRoadCut, ::testing::ValuesIn(groups()),
                         [](const ::testing::TestParamInfo<Group>& info) { return std::string(info.param.name); });

}  // namespace
