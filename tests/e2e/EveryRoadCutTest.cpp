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
#include <gtest/gtest.h>
#include <vector>

using namespace e2e;
using namespace e2e::cut_walk;
using namespace e2e::steps;
using namespace std::chrono_literals;

namespace {

const QString kPod = QStringLiteral("QueuePodViewController");
const QString kConnect = QStringLiteral("ConnectDeviceWindowController");
const QString kBanners = QStringLiteral("NotificationViewController");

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
  return {wait(tile, 120000), click(tile)};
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

 private:
  // From the hub to the software page of the watch's update (its licence the first time).
  QJsonArray toTheSoftwarePage() {
    QJsonArray steps = concat(toTheTile(kWatchTile), {wait(select({}, QStringLiteral("installButton"), kPod), 120000),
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

// ---- Bought content from the navigator's Purchased tab, installed through the web-install
// wizard (its prepare and install steps).

const QString kNavigator = QStringLiteral("PAVLIN760");
const QString kNavigatorTile = QStringLiteral("Pavlin 760");

class ContentRoad {
 public:
  explicit ContentRoad(Walk& walk) : mWalk(walk) {}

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
                               notConnected(), grab(QStringLiteral("content-pulled-away.png"))});
        steps = concat(steps, mWalk.attach(kNavigator));
        steps = concat(steps, offeredEnd());
        break;
      case Cut::QuestionOpen:
        steps = concat(toTheInstall(),
                       {wait(select(QStringLiteral("PrepareWebInstallViewController")), 60000),
                        key(QStringLiteral("Escape")), questionShown(QStringLiteral("LeavePageTitle")),
                        grab(QStringLiteral("content-question.png")), questionGone(QStringLiteral("LeavePageTitle"))});
        steps = concat(steps, installedEnd());
        break;
    }
    return {QStringLiteral("content/") + nameOf(cut), concat(steps, home())};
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
            grab(QStringLiteral("content-installed.png"))};
  }
  QJsonArray offeredEnd() {
    return {connected(), wait(installButton(), 60000), enabled(installButton()),
            grab(QStringLiteral("content-offered.png"))};
  }

  Walk& mWalk;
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
                           road.row(Cut::PulledPastTheLimit), road.row(Cut::QuestionOpen)};
       }},
      {"Content",
       [](Walk& walk) {
         ContentRoad road(walk);
         return QList<Row>{road.row(Cut::ServiceKilled), road.row(Cut::PulledAndBack),
                           road.row(Cut::PulledPastTheLimit), road.row(Cut::QuestionOpen)};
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
  runCutWalk(home, rows, 10min, QStringLiteral("cut-"));
}

INSTANTIATE_TEST_SUITE_P(, EveryRoadCut, ::testing::ValuesIn(groups()),
                         [](const ::testing::TestParamInfo<Group>& info) { return std::string(info.param.name); });

}  // namespace
