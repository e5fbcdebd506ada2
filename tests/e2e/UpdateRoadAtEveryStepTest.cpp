// The software update road at every step, for a watch that does not restart by itself (as the
// demo's second Forelan 245): at the licence, the ready page, the software page and the restart
// page the user cancels, presses Return once more, pulls the device out (and plugs it back in
// without restarting it), or the service is killed (and the interface starts it again). The real service, simulator and
// interface walk each road to its end; each ends with the dashboard's words, the version the device reports, Install
// offered again where the software did not take, and no operation left in the service. Software counts as installed
// only once the device reports it: until the user restarts the watch the dashboard says it installs then.

#include "tests/e2e/Road.h"
#include "tests/e2e/Steps.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <vector>

using namespace e2e;
using namespace e2e::steps;
using namespace std::chrono_literals;

namespace {

constexpr double kTimeScale = 0.2;
const QString kPod = QStringLiteral("QueuePodViewController");

enum class Step { Licence, Ready, Software, Restart };
enum class Action { Cancel, ExtraReturn, Pull, ServiceKilled };
// Where a road ends: the update offered (nothing taken), written and waiting for the watch's
// restart, or installed (the user restarted the watch and it reports the new version).
enum class End { Offered, AwaitsRestart, Installed };

QString nameOf(Step step) {
  switch (step) {
    case Step::Licence: return QStringLiteral("Licence");
    case Step::Ready: return QStringLiteral("Ready");
    case Step::Software: return QStringLiteral("Software");
    case Step::Restart: return QStringLiteral("Restart");
  }
  return {};
}

QString nameOf(Action action) {
  switch (action) {
    case Action::Cancel: return QStringLiteral("Cancel");
    case Action::ExtraReturn: return QStringLiteral("ExtraReturn");
    case Action::Pull: return QStringLiteral("Pull");
    case Action::ServiceKilled: return QStringLiteral("ServiceKilled");
  }
  return {};
}

// The page each step shows, once it is there to act on.
QJsonArray atStep(Step step) {
  switch (step) {
    case Step::Licence:
      return {wait(select(QStringLiteral("EulaWindowController")), 60000),
              expectValue(select(QStringLiteral("EulaViewController")), QStringLiteral("agreementShown"), true, 60000)};
    case Step::Ready: return {wait(select(QStringLiteral("UpdateIntroViewController")), 60000)};
    case Step::Software: return {wait(select(QStringLiteral("SoftwareUpdateViewController")), 60000)};
    case Step::Restart: return {wait(select(QStringLiteral("RestartViewController")), 180000)};
  }
  return {};
}

// The user's way on from each step's page, by mouse or by keys.
QJsonArray onFrom(Step step, bool byKeys) {
  if (byKeys)
    return step == Step::Licence || step == Step::Ready ? QJsonArray{key(QStringLiteral("Return"))} : QJsonArray{};
  switch (step) {
    case Step::Licence:
      return {click(withTextKey(select({}, {}, QStringLiteral("EulaWindowController")), QStringLiteral("Accept")))};
    case Step::Ready:
      return {click(select({}, QStringLiteral("continueButton"), QStringLiteral("UpdateIntroViewController")))};
    case Step::Software:
    case Step::Restart: return {};
  }
  return {};
}

// Its way out, by mouse.
QJsonArray outFrom(Step step) {
  switch (step) {
    case Step::Licence:
      return {click(withTextKey(select({}, {}, QStringLiteral("EulaWindowController")), QStringLiteral("Cancel"))),
              waitGone(select(QStringLiteral("EulaWindowController")))};
    case Step::Ready:
      return {click(select({}, QStringLiteral("cancelButton"), QStringLiteral("UpdateIntroViewController")))};
    case Step::Software:
      // Cancel Update asks first: leave.
      return {click(select({}, QStringLiteral("cancelButton"), QStringLiteral("SoftwareUpdateViewController"))),
              alert(QStringLiteral("LeavePageTitle"), 1)};
    case Step::Restart:
      return {click(select({}, QStringLiteral("cancelButton"), QStringLiteral("RestartViewController")))};
  }
  return {};
}

// From the first start to the dashboard's offer, and Install: the test plugs the watch in once
// the hub shows.
QJsonArray toTheOffer() {
  return concat(toTheDashboard(),
                {wait(select({}, QStringLiteral("softwareUpdatesAvailableView"), kPod), 120000),
                 // The watch's first sync asks for the fitness service's sign-in: not now. (The
                 // question would take the keys of the road by keys.)
                 alert(QStringLiteral("KinexaSignInNeededTitle"), 1), grab(QStringLiteral("01-offer.png")),
                 click(select({}, QStringLiteral("installButton"), kPod))});
}

// What the dashboard says at each end, and the page kept for the report.
QJsonArray theEnd(End end) {
  const QString upToDate = QStringLiteral("upToDateLabel");
  switch (end) {
    case End::Offered:
      return {waitGone(select(QStringLiteral("UpdateWizardViewController")), 60000),
              wait(select({}, QStringLiteral("softwareUpdatesAvailableView"), kPod), 120000),
              wait(withText(select({}, QStringLiteral("updatesAvailableTitle"), kPod),
                            QStringLiteral("Software Update Available")),
                   60000),
              expectKey(select({}, QStringLiteral("installButton"), kPod), QStringLiteral("text"),
                        QStringLiteral("Install")),
              grab(QStringLiteral("09-end-offered.png"))};
    case End::AwaitsRestart:
      return {waitGone(select(QStringLiteral("UpdateWizardViewController")), 60000),
              wait(select({}, QStringLiteral("noUpdateAvailableView"), kPod), 120000),
              wait(withText(select({}, upToDate, kPod),
                            QStringLiteral("The software update is on your %1 and installs when it restarts.")
                                .arg(sample_device::kModel)),
                   60000),
              wait(withText(select({}, QStringLiteral("softwareVersionValueLabel"), kPod), QStringLiteral("2.90"))),
              grab(QStringLiteral("09-end-awaits-restart.png"))};
    case End::Installed:
      return {banner(QStringLiteral("The update is done: your %1 now runs software 3.00.").arg(sample_device::kModel)),
              waitGone(select(QStringLiteral("UpdateWizardViewController")), 60000),
              wait(select({}, QStringLiteral("noUpdateAvailableView"), kPod), 120000),
              wait(withText(select({}, upToDate, kPod), QStringLiteral("Your device is up to date.")), 60000),
              wait(withText(select({}, QStringLiteral("softwareVersionValueLabel"), kPod), QStringLiteral("3.00"))),
              grab(QStringLiteral("09-end-installed.png"))};
  }
  return {};
}

// Written by the test once the service has seen the device go.
QString pulledFile() { return QDir::home().filePath(QStringLiteral("pulled")); }
// Written by the test once the service started again after its kill has found the device.
QString restartedFile() { return QDir::home().filePath(QStringLiteral("restarted")); }

struct Case {
  Step step;
  Action action;
  End end;
};

std::string nameOf(const Case& c) { return (nameOf(c.step) + QStringLiteral("_") + nameOf(c.action)).toStdString(); }

std::string caseName(const ::testing::TestParamInfo<Case>& info) { return nameOf(info.param); }

// The test list shows the case by its name, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << nameOf(c); }

class UpdateRoadAtEveryStepSoftware : public ::testing::TestWithParam<Case> {};

// The steps of the road with the action at its step, and what the test does meanwhile: the
// driver marks "pull" and "plug" where the device goes and comes back, "restart" where the user
// restarts the watch, "replug" where the user plugs it out and in again without restarting it.
QJsonArray roadFor(const Case& c) {
  QJsonArray steps = toTheOffer();
  const QList<Step> order{Step::Licence, Step::Ready, Step::Software, Step::Restart};
  qsizetype next = 0;  // the first step the road has not walked past
  bool pulled = false;
  while (next < order.size()) {
    const Step step = order[next++];
    steps = concat(steps, atStep(step));
    if (step == c.step) {
      steps.append(grab(QStringLiteral("02-%1.png").arg(nameOf(step).toLower())));
      switch (c.action) {
        case Action::Cancel:
          steps = concat(steps, outFrom(step));
          steps.append(mark(QStringLiteral("acted")));
          if (step == Step::Restart)
            steps = concat(steps, concat(theEnd(End::AwaitsRestart), {mark(QStringLiteral("replug"))}));
          return concat(steps, concat(theEnd(End::Offered), {quit()}));
        case Action::ExtraReturn:
          // By keys: the Return that moves on where one does, and one more. On the licence the
          // next one lands on the ready page once it is there (its Continue); on the ready page it
          // follows at once, on that page or on the software page the run brings: one run, either
          // way. On the software and restart pages Return does nothing.
          if (step == Step::Licence)
            steps = concat(steps, concat({key(QStringLiteral("Return"))}, atStep(Step::Ready)));
          if (step == Step::Ready) steps.append(key(QStringLiteral("Return")));
          steps.append(key(QStringLiteral("Return")));
          steps.append(mark(QStringLiteral("acted")));
          if (step == Step::Licence || step == Step::Ready) {
            steps = concat(steps, atStep(Step::Software));
            next = order.indexOf(Step::Software) + 1;
          }
          continue;
        case Action::Pull:
          // On once the service has seen the device go.
          steps = concat(steps,
                         {mark(QStringLiteral("pull")), QJsonObject{{QStringLiteral("op"), QStringLiteral("waitFile")},
                                                                    {QStringLiteral("path"), pulledFile()},
                                                                    {QStringLiteral("timeoutMs"), 120000}}});
          pulled = true;
          break;
        case Action::ServiceKilled:
          // On once the service the interface started again has found the device.
          steps = concat(steps, {mark(QStringLiteral("kill")),
                                 QJsonObject{{QStringLiteral("op"), QStringLiteral("waitFile")},
                                             {QStringLiteral("path"), restartedFile()},
                                             {QStringLiteral("timeoutMs"), 120000}},
                                 grab(QStringLiteral("03-after-the-kill.png")), mark(QStringLiteral("acted"))});
          // The download went with the service: the run could not be finished, and says so; the
          // update is offered again.
          if (step == Step::Software)
            return concat(steps,
                          concat({banner(QStringLiteral("The update could not be finished: the service stopped."))},
                                 concat(theEnd(End::Offered), {quit()})));
          break;
      }
    }
    // The road of the extra Return goes by keys, as the user who presses it does.
    steps = concat(steps, onFrom(step, c.action == Action::ExtraReturn));
    // Pulled during the download, the device is asked for; the user gives up waiting and plugs it
    // back in later: nothing was written, and the update is offered again.
    if (pulled && step == Step::Software && c.step == Step::Software) {
      steps = concat(
          steps,
          {wait(select(QStringLiteral("ConnectDeviceWindowController")), 120000),
           grab(QStringLiteral("03-connect-device.png"), select(QStringLiteral("ConnectDeviceWindowController"))),
           click(select({}, QStringLiteral("cancelButton"), QStringLiteral("ConnectDeviceWindowController"))),
           mark(QStringLiteral("acted")), mark(QStringLiteral("plug"))});
      return concat(steps, concat(theEnd(End::Offered), {quit()}));
    }
    // Pulled before the run started, the device is asked for once the run needs it: plugged back
    // in, the run goes on.
    if (pulled && step == Step::Ready) {
      steps = concat(
          steps,
          {wait(select(QStringLiteral("ConnectDeviceWindowController")), 120000),
           grab(QStringLiteral("03-connect-device.png"), select(QStringLiteral("ConnectDeviceWindowController"))),
           mark(QStringLiteral("plug")), waitGone(select(QStringLiteral("ConnectDeviceWindowController")), 120000),
           mark(QStringLiteral("acted"))});
      pulled = false;
    }
  }
  if (c.step == Step::Restart && c.action == Action::Pull) {
    // Back without restarting: the update did not take.
    return concat(steps,
                  concat({banner(QStringLiteral("Your %1 came back with the software it had, so the update was not "
                                                "installed. Install it again and restart the device when asked.")
                                     .arg(sample_device::kModel))},
                         concat(theEnd(End::Offered), {quit()})));
  }
  steps.append(mark(QStringLiteral("restart")));
  return concat(steps, concat(theEnd(End::Installed), {quit()}));
}

TEST_P(UpdateRoadAtEveryStepSoftware, EndsWithTheTruthOfTheDevice) {
  const Case c = GetParam();
  RoadOptions options;
  options.restartsWhenAsked = true;
  // Big enough that the download is still running when the software page acts (the test slows it).
  options.firmware = regionFile(1000 * 1000);
  QFile::remove(pulledFile());
  QFile::remove(restartedFile());
  Road road(options);
  QString error;
  ASSERT_TRUE(road.setUp(error)) << error.toStdString();
  const QString software = road.volume() + QStringLiteral("/Dodoze/RemoteSW/GUPDATE.GCD");
  const bool slowDownload = c.step == Step::Software;
  if (slowDownload) {
    ASSERT_TRUE(road.setDownloadRate(25 * 1000));
  }

  const auto connected = [](bool on) { return seesDeviceConnected(sample_device::kUnitId, on, 60s); };
  const auto meanwhile = [&] {
    ASSERT_TRUE(road.reachesMark(QStringLiteral("hub"), 120s));
    road.plug();
    if (c.action == Action::Pull) {
      ASSERT_TRUE(road.reachesMark(QStringLiteral("pull"), 300s));
      road.unplug();
      ASSERT_TRUE(connected(false)) << "the service did not see the device go";
      ostrel::test::writeFile(pulledFile(), "gone");
      if (c.step == Step::Restart) {
        road.plug();
        ASSERT_TRUE(connected(true)) << "the service did not see the device come back";
      } else {
        ASSERT_TRUE(road.reachesMark(QStringLiteral("plug"), 300s));
        road.plug();
      }
    }
    if (c.action == Action::ServiceKilled) {
      ASSERT_TRUE(road.reachesMark(QStringLiteral("kill"), 300s));
      road.killService();
      ASSERT_TRUE(connected(true)) << "the service started again did not find the device";
      ostrel::test::writeFile(restartedFile(), "found");
    }
    if (slowDownload) {
      // The step has acted (the page cancelled, was pressed, or got its device back): the
      // download runs at full speed from here.
      ASSERT_TRUE(road.reachesMark(QStringLiteral("acted"), 300s));
      ASSERT_TRUE(road.setDownloadRate(0));
    }
    if (c.end == End::Installed) {
      ASSERT_TRUE(road.reachesMark(QStringLiteral("restart"), 400s));
      road.restartTheDevice();
    }
    if (c.step == Step::Restart && c.action == Action::Cancel) {
      ASSERT_TRUE(road.reachesMark(QStringLiteral("replug"), 300s));
      ASSERT_TRUE(QFileInfo::exists(software)) << "the software written waits on the watch";
      road.unplug();
      ASSERT_TRUE(connected(false));
      road.plug();
      ASSERT_TRUE(connected(true));
    }
  };
  ASSERT_NO_FATAL_FAILURE(road.drive(roadFor(c), kTimeScale, 600s, meanwhile));

  // What the device reports and holds, and that nothing runs on in the service.
  EXPECT_TRUE(road.waitForServiceIdle(60s)) << "an operation is left in the service";
  const QStringList restarts = road.standInLines().filter(QStringLiteral("restarting"));
  const auto device = managedDevice(sample_device::kUnitId);
  ASSERT_TRUE(device.has_value());
  if (c.end == End::Installed) {
    EXPECT_EQ(road.deviceSoftwareVersion(), QStringLiteral("300"));
    EXPECT_EQ(device->softwareVersion(), QStringLiteral("300"));
    EXPECT_FALSE(QFileInfo::exists(software));
    // One install: downloaded once, one restart with the new software.
    EXPECT_EQ(road.requestCount(road.firmwareDownloadPath()), 1);
    ASSERT_EQ(restarts.size(), 1) << restarts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(restarts.first().startsWith(QStringLiteral("restarting with")));
  } else {
    EXPECT_EQ(road.deviceSoftwareVersion(), sample_device::kSoftwareVersion);
    EXPECT_EQ(device->softwareVersion(), sample_device::kSoftwareVersion);
    EXPECT_TRUE(restarts.isEmpty()) << restarts.join(QLatin1Char('\n')).toStdString();
    // Written only where the road got past the copy.
    EXPECT_EQ(QFileInfo::exists(software), c.step == Step::Restart);
  }
}

// The table: for each step, where the road ends after a Cancel, an extra Return, the device
// pulled (a Cancel at the restart step passes the update's wait for the restart on the way), and
// the service killed (the software written before the kill installs when the watch restarts).
std::vector<Case> table() {
  const auto row = [](Step step, End cancel, End extraReturn, End pull, End killed) {
    return std::vector<Case>{{step, Action::Cancel, cancel},
                             {step, Action::ExtraReturn, extraReturn},
                             {step, Action::Pull, pull},
                             {step, Action::ServiceKilled, killed}};
  };
  std::vector<Case> cases;
  for (const std::vector<Case>& steps :
       {row(Step::Licence, End::Offered, End::Installed, End::Installed, End::Installed),
        row(Step::Ready, End::Offered, End::Installed, End::Installed, End::Installed),
        row(Step::Software, End::Offered, End::Installed, End::Offered, End::Offered),
        row(Step::Restart, End::Offered, End::Installed, End::Offered, End::Installed)})
    cases.insert(cases.end(), steps.begin(), steps.end());
  return cases;
}

INSTANTIATE_TEST_SUITE_P(, UpdateRoadAtEveryStepSoftware, ::testing::ValuesIn(table()), caseName);

}  // namespace
