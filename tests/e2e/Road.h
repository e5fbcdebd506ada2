#pragma once
// The main road as a user walks it, all real: the web-service simulator with the sample
// device's firmware, the service (started as the login item starts it) watching a mount table
// of the test's own, the device stand-in on a copy of tools/devices/Forelan245, and the test
// build of the user interface (dodoze-ostrel-e2e) running a UI-driver script.
//
// The device is one the user added earlier: the set-up plugs it in once, adds it through the
// service and unplugs it, so the road begins with a known device that is not connected.

#include "core/account/AccountRecords.h"
#include "core/device/ClientDevice.h"
#include "core/oauth/OAuthInfo.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/SessionWallet.h"
#include "tests/support/Simulator.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace e2e {

// A region file for the sample device's software at `version` ("3.00"): `payloadSize` bytes of
// region data that end with the version's text (which the stand-in takes as its new version).
QByteArray regionFile(qint64 payloadSize, const QString& version = QStringLiteral("3.00"));
// The region data the device receives from a region file (its header stripped).
QByteArray strippedPayload(const QByteArray& regionFile);
// The bytes the simulator serves for "/downloads/<faults>/<size>/<seed>/<name>".
QByteArray generatedDownload(quint64 size, quint64 seed);
// Replaces every `from` in the file by `to` (a device description or a fixture of a road's copy).
void replaceInFile(const QString& path, const QByteArray& from, const QByteArray& to);
// Writes what the volumes hold, as md5sum lists it ("<md5>  <volume name>/<path>", links by their
// target), to build/e2e-volumes/<test>/<stage>.txt: the evidence of what a road did to a device.
// The lines written.
QStringList listVolumes(const QStringList& volumes, const QString& test, const QString& stage);

// Adds the attached sample device through the running service, as the user's device search
// would (the demo and the road's set-up: a device the user added earlier).
bool addAttachedSampleDevice(std::chrono::milliseconds limit, QString& error);
// The same for any attached device the service has found (its unit id).
bool addAttachedDevice(quint32 unitID, std::chrono::milliseconds limit, QString& error);

// Removes the second sample device from the service's devices when it is one of them, as a user
// would who removed it earlier (the demo adds it anew on every run).
bool forgetTheNewDevice(std::chrono::milliseconds limit, QString& error);
// The same for any of these devices the service has.
bool forgetDevices(const QList<quint32>& unitIDs, std::chrono::milliseconds limit, QString& error);
// Gives a managed device the name the user chose for it.
bool nameDevice(quint32 unitID, const QString& name, QString& error);
// The store sign-in of a marine account the user signed in to just now (valid two hours), as the
// desktop's wallet keeps it.
ServicesOAuthInfo vesselSignIn(const QString& customerGuid);
// Stores an account through the running service, as a user who added it earlier did; false with
// a reason when it is not stored in time.
bool addStoredAccount(const Account& account, QString& error);
// The service's record of a managed device, asked as a tool (not as the interface).
std::optional<ClientDevice> managedDevice(quint32 unitID);
// Waits until the service has seen the managed device connect (or, `connected` false, go); false
// when it has not within the limit.
bool seesDeviceConnected(quint32 unitID, bool connected, std::chrono::milliseconds limit);
// Waits for the service's record of a managed device's last sync failure and takes it from the
// service (into `failure`), as the interface does once it has told the user of it; false when
// none came in time.
bool takeLastSyncError(quint32 unitID, std::chrono::milliseconds limit, Error* failure = nullptr);

// Ends a program the test started: asked to end (SIGTERM), killed when it has not within 15 s.
void endProcess(QProcess& process);

// Fails unless every base URL in the overrides property list points at a loopback address.
bool overridesAreLoopbackOnly(const QString& overridesPath, QString& offending);

struct RoadOptions {
  // The firmware file the simulator serves for the sample device; empty: the committed fixture.
  QByteArray firmware;
  // How long the stand-in stays away when it restarts.
  int restartDelayMs = 1500;
  // False: no stand-in; the device keeps a software file written to it and its old software.
  bool standIn = true;
  // The stand-in restarts only when its user restarts it (restartTheDevice), as a device that
  // does not restart by itself; it keeps a software file written to it until then.
  bool restartsWhenAsked = false;
  // Started before the device is plugged in: a firmware file the device already holds.
  QByteArray oldFirmwareOnDevice;
  // Both programs keep their sign-in tokens in the desktop's wallet on a session bus of the
  // road's own (else each keeps them in its memory).
  bool wallet = false;
  // The interface reads the road's mount table too (its card and chart-card searches).
  bool interfaceReadsTheMountTable = false;
  // Changes the simulator's copy of its fixtures (their folder) before it starts.
  std::function<void(const QString& fixtures)> editFixtures;
  // Changes the copy of the sample device before the service first sees it (its volume).
  std::function<void(const QString& volume)> editDevice;
  // Changes the environment the service starts with.
  std::function<void(QProcessEnvironment& environment)> editServiceEnvironment;
  // Runs once the road's settings are written, just before the service starts: for what the
  // service must find at its start (usbsim's MTP watch on the socket its setting names). False
  // with a reason fails the set-up.
  std::function<bool(QString& error)> beforeService;
  // Another committed device of tools/devices in place of the sample device: its folder there
  // and its unit id (its volume is named after the folder).
  QString deviceFolder;
  quint32 unitId = 0;
  // A memory file system of this size (whole pages) as the device's volume, mounted in the test's
  // own mount table (PrivateMounts), so that its free space changes only with what is written to
  // it; 0: a folder of the test's home. A test that sets it skips where no such table can be made.
  qint64 volumeSize = 0;
  // The simulator serves https too (Simulator::tlsUrl), with a certificate made for the road, and
  // both programs trust it as the system's: a folder holding it is laid over the system's
  // certificate folder in the test's own mount table; the static content service is that
  // listener (the programs take a content source's manifest only from a configured web service).
  // A test that sets it skips where no such table can be made.
  bool tls = false;
};

class Road {
 public:
  explicit Road(RoadOptions options = {});
  ~Road();
  Road(const Road&) = delete;
  Road& operator=(const Road&) = delete;

  // Simulator, overrides (refused unless loopback only), the service and the known, unplugged
  // device, and the stand-in. False with a reason on failure.
  bool setUp(QString& error);

  // The mount table line of the device's volume in or out.
  void plug();
  void unplug();
  bool plugged() const;
  // The second sample device (tools/devices/ForelanJunior), one the user has not added, plugged
  // in beside the first; its volume.
  QString plugTheNewDevice();
  // A card of this name in a card reader, holding these files (relative path, bytes), plugged
  // in; its volume.
  QString plugCard(const QString& name, const QList<QPair<QString, QByteArray>>& files = {});

  // An account the user added earlier, stored by the running service; false with a reason when
  // it is not stored in time.
  bool addAccount(const Account& account, QString& error);
  // The road's wallet (RoadOptions::wallet); null without one.
  ostrel::test::SessionWallet* wallet() { return mWallet.get(); }

  // Starts the interface with the driver steps; its PNGs and result log go to runFolder(), a
  // folder of the test's own home named after `run` (a test may start the interface more than
  // once). Copies of a test that run at once never read or remove each other's: what a run left
  // is published to shotsFolder()/<run> for people to look at once the road ends.
  bool startInterface(const QJsonArray& steps, double timeScale, QString& error,
                      const QString& run = QStringLiteral("run"));
  // The driver's result log as it stands.
  QJsonObject driverLog() const;
  bool waitForMark(const QString& name, std::chrono::milliseconds limit);
  // The same as a test's check: its failure carries the driver's log.
  ::testing::AssertionResult reachesMark(const QString& name, std::chrono::milliseconds limit);
  // Waits for the driver's run to end; true when every step passed. `report` gets the failed
  // step (error and widget tree) otherwise.
  bool waitForDriver(std::chrono::milliseconds limit, QString& report);
  // Waits for the interface program to end; its exit code (-1 when it did not end normally).
  int waitForInterfaceExit(std::chrono::milliseconds limit);
  // Runs the interface with the driver steps to their end (the last one quits it), as checks of
  // the running test: starts it (see startInterface), runs `meanwhile` (what the test does while
  // the steps run: waiting for a mark, plugging a device in), waits up to `limit` for the driver's
  // run to pass and then for the interface to end with 0. A failed start, a fatal failure in
  // `meanwhile` or a failed run ends it with a fatal failure (ASSERT_NO_FATAL_FAILURE around it
  // ends the test there).
  void drive(const QJsonArray& steps, double timeScale, std::chrono::milliseconds limit,
             const std::function<void()>& meanwhile = {}, const QString& run = QStringLiteral("run"));

  // Ends the service at once, as a crash ends it: the interface starts it again (the road ends
  // the service so started when it ends).
  void killService();
  // Waits until the service runs no operation.
  bool waitForServiceIdle(std::chrono::milliseconds limit);
  // Sets the simulator's rate fault (bytes a second; 0 lifts it).
  bool setDownloadRate(qint64 bytesPerSecond);

  // The user restarts the device (RoadOptions::restartsWhenAsked): it leaves, takes the software
  // file it holds, if any, and comes back.
  void restartTheDevice();
  // The stand-in's lines so far ("restarting with <n> bytes of software (md5 <hex>)", ...).
  QStringList standInLines();
  // The times the simulator served a request for the path.
  int requestCount(const QString& path) const;
  // The requests for the path the simulator received (method, path, query, headers, bodyBase64).
  QList<QJsonObject> requests(const QString& path) const;
  // The device's software version as its description says.
  QString deviceSoftwareVersion() const;

  const QString& volume() const { return mVolume; }
  const QString& mountTable() const { return mTable; }
  // The firmware file the simulator serves.
  QByteArray firmware() const;
  QString firmwareDownloadPath() const;
  // <build>/e2e-shots/<suite>.<test>: where the runs of the current test are published.
  QString shotsFolder() const;
  // The folder of the last run started.
  QString runFolder() const { return mRunFolder; }
  ostrel::test::Simulator& simulator() { return *mSimulator; }

 private:
  bool knowTheDevice(QString& error);
  quint32 unitId() const;
  // Copies the runs' folders to where they are published (each replaced whole).
  void publishRuns();

  RoadOptions mOptions;
  QString mFixtures;
  QString mVolume;
  QString mTable;
  std::unique_ptr<ostrel::test::Simulator> mSimulator;
  std::unique_ptr<ostrel::test::SessionWallet> mWallet;
  // Unmounted once the programs have ended.
  ostrel::test::PrivateMounts mMounts;
  ostrel::test::ServiceProcess mService;
  // Set once the test killed the service: the one running since is the interface's.
  bool mServiceKilled = false;
  QProcess mStandIn;
  QProcess mInterface;
  QByteArray mStandInOutput;
  QString mScriptPath;
  QString mLogPath;
  QString mRunFolder;
  // Each run's folder and where it is published.
  QList<QPair<QString, QString>> mRuns;
};

}  // namespace e2e
