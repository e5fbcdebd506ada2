// e2e-add-device: adds the attached sample device through the running service, as a user who
// added it earlier would have; the demo runs it once the device is plugged in, so the hub shows
// the device and its dashboard at once. Ends 0 when added.
//   --sign-in  first keeps the fitness-service sign-in of the sample watch and of the simulated
//              ANT stick's watch in the desktop's wallet, as linking them to the user's account
//              does (tokens the simulator knows)
//   --sync     holds the watch's automatic syncs back while it is added and then starts its
//              first sync, as the add-device wizard does, once the watch is connected and the
//              service knows its kind
//   --navigator  adds the sample navigator (tools/devices/Pavlin760) instead of the watch
//   --my-maps-navigator  adds the demo's navigator that takes universal maps instead, under the
//              nickname the user gave it
//   --forget-new-device  removes the second sample device, the sample navigators, the Wi-Fi watch,
//              the dog-training handheld, the MTP music watch, the car's head unit, the bike light
//              and the ANT watch instead when the service has them (a user who removed them), so that
//              the demo finds the one (and the ANT watch) as a new device again and offers the others
//              their maps again
//   --unit N   adds the attached device of unit id N instead of the watch (the demo's other
//              sample devices: the Wi-Fi watch, the dog-training handheld); with --sign-in,
//              keeping that device's fitness-service sign-in first (and its Wi-Fi prompt
//              answered, as by a user who said not to be asked again)
//   --name NAME  with --unit, gives the device added that nickname, as the user did
//   --vessel   adds the sample vessel account ("Sea Breeze") instead, with its store sign-in in
//              the desktop's wallet, as a user who signed in to it on a boat's account did
// It prints "ready" when the device may be plugged in.

#include "client/IPC/IPCClient.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/OstrelConstants.h"
#include "platform/CommandLine.h"
#include "tests/e2e/Road.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"
#include "tools/devices/SampleNavigator.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

constexpr quint32 kAntWatch = 3'900'123'456u;
// The demo's other sample devices, new to the service on every start: the Wi-Fi watch
// (tools/devices/Forelan965), the dog-training handheld (tools/devices/Wessel20), the MTP music
// watch, the car's head unit (tools/devices/Torvel8), which so is offered its map update again, and
// the bike light (tools/devices/Halden300).
constexpr quint32 kWifiWatch = 3'912'345'692u;
constexpr quint32 kDogDevice = 3'987'654'321u;
constexpr quint32 kMusicWatch = 3'956'781'234u;
// The demo's samples of things that go wrong (tools/demo/fault-samples.sh): a second and a third
// Forelan 245 and a navigator whose map install fails.
constexpr quint32 kTwinWatch = 3'912'345'681u;
constexpr quint32 kNewTwinWatch = 3'912'345'682u;
constexpr quint32 kFaultNavigator = 3'923'456'792u;
constexpr quint32 kHeadUnit = 3'934'567'890u;
// How long the wizard holds the watch's automatic syncs back while it takes its steps.
constexpr double kWizardBlackoutSeconds = 20.0;

// The sample vessel: a marine account of the simulator's marine web services.
const QString kVesselGuid = QStringLiteral("5EA0B12E-0000-4000-8000-000000000076");

bool addVessel() {
  Error stored;
  if (!OAuthUtil::sharedInstance().storeInfo(e2e::vesselSignIn(kVesselGuid), kVesselGuid, &stored)) {
    std::fprintf(stderr, "e2e-add-device: the vessel's sign-in was not kept: %s\n",
                 qPrintable(stored.localizedDescription()));
    return false;
  }
  QString error;
  if (!e2e::addStoredAccount(Account(kVesselGuid, QStringLiteral("skipper@example.com"), QStringLiteral("Sea Breeze"),
                                     WlcCountry{QStringLiteral("United States"), QStringLiteral("en_US")}),
                             error)) {
    std::fprintf(stderr, "e2e-add-device: %s\n", qPrintable(error));
    return false;
  }
  std::printf("sample vessel added\n");
  return true;
}

bool signIn(quint32 unitID) {
  const OAuthInfo info(QStringLiteral("sync-token-%1").arg(unitID), QStringLiteral("sync-secret-%1").arg(unitID),
                       QStringLiteral("runner"));
  Error error;
  if (OAuthUtil::sharedInstance().storeInfo(info, unitID, &error)) return true;
  std::fprintf(stderr, "e2e-add-device: the sign-in of %u was not kept: %s\n", unitID,
               qPrintable(error.localizedDescription()));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  platform::CommandLine commandLine(QStringLiteral("e2e-add-device"), kOstrelShortVersion,
                                    QStringLiteral("Adds the attached sample device through the running service."));
  const QCommandLineOption signInOption(QStringLiteral("sign-in"),
                                        QStringLiteral("Keeps the watches' fitness-service sign-in first."));
  const QCommandLineOption syncOption(QStringLiteral("sync"), QStringLiteral("Starts the watch's first sync."));
  const QCommandLineOption forgetOption(
      QStringLiteral("forget-new-device"),
      QStringLiteral("Removes the second sample device and the sample navigators when the service has them."));
  commandLine.addOption(signInOption);
  commandLine.addOption(syncOption);
  const QCommandLineOption navigatorOption(QStringLiteral("navigator"),
                                           QStringLiteral("Adds the sample navigator instead of the watch."));
  const QCommandLineOption myMapsOption(
      QStringLiteral("my-maps-navigator"),
      QStringLiteral("Adds the navigator that takes universal maps, with its nickname, instead of the watch."));
  commandLine.addOption(forgetOption);
  commandLine.addOption(navigatorOption);
  commandLine.addOption(myMapsOption);
  const QCommandLineOption vesselOption(QStringLiteral("vessel"),
                                        QStringLiteral("Adds the sample vessel account instead of the watch."));
  commandLine.addOption(vesselOption);
  const QCommandLineOption unitOption(QStringLiteral("unit"),
                                      QStringLiteral("Adds the attached device of this unit id instead of the watch."),
                                      QStringLiteral("N"));
  commandLine.addOption(unitOption);
  const QCommandLineOption nameOption(
      QStringLiteral("name"), QStringLiteral("With --unit, the nickname of the device added."), QStringLiteral("NAME"));
  commandLine.addOption(nameOption);
  if (const auto exitCode = commandLine.parse(argc, argv)) return *exitCode;
  QCoreApplication app(argc, argv);
  if (commandLine.isSet(vesselOption)) return addVessel() ? 0 : 1;
  if (commandLine.isSet(forgetOption)) {
    QString error;
    if (!e2e::forgetDevices({sample_device::kSecondUnitId, sample_navigator::kUnitId, sample_navigator::kMyMapsUnitId,
                             kWifiWatch, kDogDevice, kMusicWatch, kTwinWatch, kNewTwinWatch, kFaultNavigator, kHeadUnit,
                             sample_device::kBikeLightUnitId, kAntWatch},
                            std::chrono::seconds(60), error)) {
      std::fprintf(stderr, "e2e-add-device: %s\n", qPrintable(error));
      return 1;
    }
    std::printf("new sample device and sample navigators not among the service's devices\n");
    return 0;
  }
  bool unitGiven = false;
  const quint32 givenUnit = commandLine.value(unitOption).toUInt(&unitGiven);
  if (commandLine.isSet(unitOption) && !unitGiven) {
    std::fprintf(stderr, "e2e-add-device: --unit takes a unit id\n");
    return 2;
  }
  if (unitGiven || commandLine.isSet(navigatorOption) || commandLine.isSet(myMapsOption)) {
    const bool myMaps = commandLine.isSet(myMapsOption);
    const quint32 unitID = unitGiven ? givenUnit : myMaps ? sample_navigator::kMyMapsUnitId : sample_navigator::kUnitId;
    // A watch given by its unit id may come linked to the fitness service, as the sample watch does.
    if (unitGiven && commandLine.isSet(signInOption) && !signIn(unitID)) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    QString error;
    const QString nickname = myMaps ? sample_navigator::kMyMapsNickname : commandLine.value(nameOption);
    if (!e2e::addAttachedDevice(unitID, std::chrono::seconds(60), error) ||
        (!nickname.isEmpty() && !e2e::nameDevice(unitID, nickname, error))) {
      std::fprintf(stderr, "e2e-add-device: %s\n", qPrintable(error));
      return 1;
    }
    if (unitGiven && commandLine.isSet(signInOption)) {
      // The user who linked the watch earlier said not to be asked about its Wi-Fi again.
      IPCClient::Options options;
      options.registerForCallbacks = false;
      IPCClient ipc(options);
      if (!ostrel::test::waitUntil([&] { return ipc.setupConnection(); }, std::chrono::seconds(60))) {
        std::fprintf(stderr, "e2e-add-device: the service did not answer\n");
        return 1;
      }
      ipc.service()->setHasIgnoredWifiNoKinexaAccountPrompt(true, unitID);
    }
    std::printf("%s added\n", unitGiven ? "device" : myMaps ? "navigator for My Maps" : "sample navigator");
    return 0;
  }
  if (commandLine.isSet(signInOption) && (!signIn(sample_device::kUnitId) || !signIn(kAntWatch))) return 1;

  IPCClient::Options options;
  options.registerForCallbacks = false;
  IPCClient ipc(options);
  const bool sync = commandLine.isSet(syncOption);
  if (sync) {
    if (!ostrel::test::waitUntil([&] { return ipc.setupConnection(); }, std::chrono::seconds(60))) {
      std::fprintf(stderr, "e2e-add-device: the service did not answer\n");
      return 1;
    }
    ipc.service()->blackoutAutoSyncForDevice(sample_device::kUnitId, kWizardBlackoutSeconds);
  }
  // Whoever plugs the device in may do so now.
  std::printf("ready\n");
  std::fflush(stdout);
  QString error;
  if (!e2e::addAttachedSampleDevice(std::chrono::seconds(60), error)) {
    std::fprintf(stderr, "e2e-add-device: %s\n", qPrintable(error));
    return 1;
  }
  std::printf("sample device added\n");
  if (!sync) return 0;
  const bool known = ostrel::test::waitUntil(
      [&] {
        const auto device = ipc.service()->getManagedDeviceWithID(sample_device::kUnitId);
        return device && device->connected() && device->isSupportedByKinexa();
      },
      std::chrono::seconds(60));
  if (!known) {
    std::fprintf(stderr, "e2e-add-device: the watch is not connected, or the service does not know its kind\n");
    return 1;
  }
  // The user's first sync, without the firmware installs an automatic sync brings.
  ipc.service()->startKinexaSync(sample_device::kUnitId, false, true);
  std::printf("first sync started\n");
  return 0;
}
