// The service program as a user starts it: one copy, its start line in the log, its UUIDs, a
// user-interface client that registers over IPC and hears about a device volume that appears,
// and a clean stop on SIGTERM.

#include "DeviceLib/Detection/Workspace.h"
#include "client/IPC/IPCClient.h"
#include "core/IPC/IPCFrame.h"
#include "core/IPC/IPCSettings.h"
#include "core/IPC/ServiceStatus.h"
#include "core/device/ClientDevice.h"
#include "core/device/DeviceRecords.h"
#include "core/util/DodozeLogs.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/RunningApplications.h"
#include "platform/StandardPaths.h"
#include "platform/UserDefaults.h"
#include "tests/support/InstanceLockProbe.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace ostrel::test;

namespace {

QString logText() {
  QString text;
  for (const QString& path : DodozeLogs::sortedLogsWithPrefix(QStringLiteral("Service")))
    text += QString::fromUtf8(readFile(path));
  return text;
}

platform::UserDefaults& serviceDefaults() {
  return platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId);
}

// The cases of a program share its home: a case that starts the service starts without the
// service's log files, the programs' settings and the devices an earlier case left.
void startWithAFreshServiceHome() {
  emptyFolder(DodozeLogs::logsDirectory());
  serviceDefaults().setPersistentDomain({});
  platform::UserDefaults::forDomain(kVastelApplicationClientBundleId).setPersistentDomain({});
  emptyFolder(NonVol::deviceCachePath());
  QDir(QDir::home().filePath(QStringLiteral("volumes"))).removeRecursively();
}

// The service program with the test's home; stopped with SIGTERM at the end of the test.
class ServiceProcess {
 public:
  explicit ServiceProcess(const QStringList& arguments = {}, std::function<void()> inChild = {},
                          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    mProcess.setProcessEnvironment(environment);
    mProcess.setProcessChannelMode(QProcess::ForwardedChannels);
    if (inChild) mProcess.setChildProcessModifier(inChild);
    mProcess.start(programPath(QStringLiteral("dodoze-ostrel-service")), arguments);
  }
  ~ServiceProcess() {
    if (mProcess.state() != QProcess::NotRunning) {
      mProcess.kill();
      mProcess.waitForFinished();
    }
  }
  QProcess& process() { return mProcess; }
  // SIGTERM; the exit code, or -1 when it did not end normally in time.
  int terminate() {
    ::kill(pid_t(mProcess.processId()), SIGTERM);
    if (!mProcess.waitForFinished(20000) || mProcess.exitStatus() != QProcess::NormalExit) return -1;
    return mProcess.exitCode();
  }

 private:
  QProcess mProcess;
};

// Records the device callbacks the service sends.
class DeviceListener : public IPCClientListener {
 public:
  void newDeviceConnected(const ClientDeviceInfo& device) override { newDevices.append(device.unitID()); }
  void deviceConnected(const ClientDevice& device) override { connected.append(device.unitID()); }
  void deviceDisconnected(const ClientDevice& device) override { disconnected.append(device.unitID()); }
  QList<quint32> newDevices, connected, disconnected;
};

// The service's mount table (the test's file, named by the service's setting) and the sample
// device's volume, to mount and unmount in it.
struct SampleVolume {
  QString table = QDir::home().filePath(QStringLiteral("mounts"));
  QString volume = QDir::home().filePath(QStringLiteral("volumes/FORELAN"));
  bool prepare() const {
    writeFile(table, {});
    serviceDefaults().setString(table, kMountTablePathDefaultsKey);
    return sample_device::writeDeviceFolder(volume);
  }
  void attach() const { writeFile(table, mountTableLine(volume)); }
  void detach() const { writeFile(table, {}); }
};

// Connects the client to the service once it listens, registers the listener and waits for the
// service's devices to be loaded.
void registerWhenLoaded(IPCClient& client, const std::shared_ptr<IPCClientListener>& listener) {
  ASSERT_TRUE(waitUntil([&] { return client.setupConnection(); }));
  client.registerListener(listener);
  ASSERT_TRUE(waitUntil([&] { return !client.service()->getServiceStatus().isLoadingDevices(); }));
}

}  // namespace

TEST(ServiceProgram, StartsOnceLogsAndStopsCleanly) {
  startWithAFreshServiceHome();
  Simulator simulator;
  simulator.writeOverrides(NonVol::overridesPath());
  QStringList computers, sessions;
  for (int launch = 0; launch < 2; ++launch) {
    ServiceProcess service;
    ASSERT_TRUE(service.process().waitForStarted());
    ASSERT_TRUE(waitUntil([&] {
      return logText().count(QStringLiteral("| I | Dodoze Ostrel Service 1.0.0 has started.")) == launch + 1;
    })) << logText().toStdString();
    ASSERT_TRUE(
        waitUntil([&] { return logText().count(QStringLiteral("Service started: listening at")) == launch + 1; }));
    computers << serviceDefaults().stringForKey(QStringLiteral("computer_uuid"));
    sessions << serviceDefaults().stringForKey(QStringLiteral("session_uuid"));

    if (launch == 0) {
      // A second copy ends at once and leaves the running one's settings alone.
      QProcess second;
      second.start(programPath(QStringLiteral("dodoze-ostrel-service")), {});
      ASSERT_TRUE(second.waitForFinished(10000));
      EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(second.exitCode(), 0);
      EXPECT_EQ(service.process().state(), QProcess::Running);
      EXPECT_EQ(serviceDefaults().stringForKey(QStringLiteral("session_uuid")), sessions.last());
    }
    EXPECT_EQ(service.terminate(), 0);
  }
  EXPECT_FALSE(computers[0].isEmpty());
  EXPECT_EQ(computers[0], computers[1]);
  EXPECT_NE(sessions[0], sessions[1]);
  EXPECT_EQ(logText().count(QStringLiteral("Dodoze Ostrel Service has stopped.")), 2);
  // A clean exit takes its announcement along.
  EXPECT_EQ(QDir(platform::RunningApplications::lockFolder()).entryList({QStringLiteral("*.running")}), QStringList());
}

TEST(ServiceProgram, ClientRegistersAndHearsAboutDevices) {
  startWithAFreshServiceHome();
  Simulator simulator;
  simulator.writeOverrides(NonVol::overridesPath());
  SampleVolume sample;
  ASSERT_TRUE(sample.prepare());

  ServiceProcess service;
  ASSERT_TRUE(service.process().waitForStarted());
  IPCClient client(IPCClient::Options{});
  auto listener = std::make_shared<DeviceListener>();
  ASSERT_NO_FATAL_FAILURE(registerWhenLoaded(client, listener));

  sample.attach();
  ASSERT_TRUE(waitUntil([&] { return listener->newDevices.contains(sample_device::kUnitId); }));
  const auto added = client.service()->addDevice(sample_device::kUnitId);
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(added->unitID(), sample_device::kUnitId);

  sample.detach();
  ASSERT_TRUE(waitUntil([&] { return listener->disconnected.contains(sample_device::kUnitId); }));
  sample.attach();
  ASSERT_TRUE(waitUntil([&] { return listener->connected.contains(sample_device::kUnitId); }));
  EXPECT_EQ(client.service()->getDevices().size(), 1);

  EXPECT_EQ(service.terminate(), 0);
}

namespace {

// A connected local socket to `path`, or -1.
int rawConnection(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, name.constData(), size_t(qMin<qsizetype>(name.size(), sizeof address.sun_path - 1)));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// The soft and hard descriptor limits of a process, from /proc.
QString descriptorLimits(qint64 pid) {
  for (const QByteArray& line : readFile(QStringLiteral("/proc/%1/limits").arg(pid)).split('\n')) {
    if (line.startsWith("Max open files")) return QString::fromLatin1(line.mid(26, 42)).simplified();
  }
  return {};
}

}  // namespace

TEST(ServiceProgram, EndpointOutlivesRunningOutOfDescriptors) {
  startWithAFreshServiceHome();
  Simulator simulator;
  simulator.writeOverrides(NonVol::overridesPath());
  // The connection limit lies beyond the descriptors, so the flood meets the descriptor limit.
  platform::UserDefaults::forDomain(kVastelApplicationClientBundleId)
      .setInteger(100000, QStringLiteral("ipc_max_connections"));
  constexpr rlim_t kHard = 192;
  // In a sanitizer build, UBSan's check of an object's dynamic type reads the object through a
  // pipe it makes on the spot; with no descriptor left it cannot, and it reports a sound object as
  // having a bad type (its suppressions are not consulted for an object it could not read). This
  // one run, which takes the descriptors away on purpose, reports such findings and goes on.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  if (environment.contains(QStringLiteral("UBSAN_OPTIONS")))
    environment.insert(QStringLiteral("UBSAN_OPTIONS"),
                       environment.value(QStringLiteral("UBSAN_OPTIONS")) + QStringLiteral(":halt_on_error=0"));
  ServiceProcess service(
      {},
      [] {
        const rlimit limit{64, kHard};
        ::setrlimit(RLIMIT_NOFILE, &limit);
      },
      environment);
  ASSERT_TRUE(service.process().waitForStarted());
  ASSERT_TRUE(waitUntil([&] { return logText().contains(QStringLiteral("Service started: listening at")); },
                        std::chrono::seconds(30)));
  // The service raised its soft limit to the hard one.
  EXPECT_EQ(descriptorLimits(service.process().processId()), QStringLiteral("%1 %1").arg(kHard));
  // The start-up work (the device library's loading threads) ends before the flood: a thread
  // made while the process has no descriptor left cannot get its wake-up pipe, and GLib ends
  // such a process. The flood tests the endpoint, not that.
  {
    IPCClient settle(IPCClient::Options{});
    ASSERT_TRUE(waitUntil([&] { return settle.setupConnection(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(
        waitUntil([&] { return settle.service() && !settle.service()->getServiceStatus().isLoadingDevices(); }));
  }
  // And so does the end of that client's session: in a sanitizer build, the type checks of its
  // calls would otherwise meet the flood's lack of descriptors.
  ASSERT_TRUE(waitUntil([&] { return logText().contains(QStringLiteral("Connection to client is broken.")); }));

  std::vector<int> flood;
  for (rlim_t i = 0; i < 2 * kHard; ++i) {
    const int fd = rawConnection(ipc::socketPath());
    ASSERT_GE(fd, 0) << "connection " << i << " was refused";
    flood.push_back(fd);
  }
  ASSERT_TRUE(waitUntil([&] { return logText().contains(QStringLiteral("failed, trying again every")); },
                        std::chrono::seconds(30)))
      << logText().toStdString();
  for (const int fd : flood) ::close(fd);

  // The endpoint stayed: a client that comes after the flood is served.
  IPCClient client(IPCClient::Options{});
  ASSERT_TRUE(waitUntil([&] { return client.setupConnection(); }, std::chrono::seconds(30)));
  ASSERT_TRUE(waitUntil([&] { return client.service() && !client.service()->getServiceStatus().isLoadingDevices(); }));
  EXPECT_EQ(service.process().state(), QProcess::Running);
  EXPECT_EQ(service.terminate(), 0);
  EXPECT_TRUE(logText().contains(QStringLiteral("IPC: accepting works again after")));
}

namespace {

// A peer that sends backup calls back to back and never reads, on a thread of its own: `held`
// once the service takes no more of them (the socket's buffers full), `closed` once the service
// closed the connection under it.
class BackupFlood {
 public:
  BackupFlood(const QString& path, quint32 unitID) : mFd(rawConnection(path)) {
    const IPCAuthDelegate auth(IPCSettings::builtInKey());
    Coder unit;
    unit.encodeUInt32(unitID);
    QByteArray batch;
    for (quint32 sequence = 1; sequence <= 64; ++sequence)
      batch += IPCFrame{IPCFrameKind::Call, sequence, "backupsForDevice:", unit.data()}.encode(auth);
    mThread = std::thread([this, batch] {
      qsizetype at = 0;
      while (!mStop) {
        const ssize_t n = ::send(mFd, batch.constData() + at, size_t(batch.size() - at), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
          at = (at + n) % batch.size();
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
          mHeld = true;
          pollfd writable{mFd, POLLOUT, 0};
          ::poll(&writable, 1, 100);
        } else if (n < 0 && errno == EINTR) {
          continue;
        } else {
          mClosed = true;
          return;
        }
      }
    });
  }
  ~BackupFlood() {
    mStop = true;
    mThread.join();
    ::close(mFd);
  }
  bool connected() const { return mFd >= 0; }
  bool held() const { return mHeld.load(); }
  bool closed() const { return mClosed.load(); }

 private:
  int mFd;
  std::atomic<bool> mStop{false};
  std::atomic<bool> mHeld{false};
  std::atomic<bool> mClosed{false};
  std::thread mThread;
};

}  // namespace

// A peer floods the service with calls for a backup of 3,000 long names and never reads the
// answers. The service takes no more of them once their answers fill its bound, and meanwhile it
// hears a device leave and answers its user interface as ever; with its time-out set out of the
// way, the flooding peer stays connected throughout.
TEST(ServiceProgram, HearsADeviceLeaveAndServesItsClientDuringAFlood) {
  startWithAFreshServiceHome();
  Simulator simulator;
  simulator.writeOverrides(NonVol::overridesPath());
  platform::UserDefaults::forDomain(kVastelApplicationClientBundleId)
      .setObject(3600.0, QStringLiteral("ipc_queued_timeout"));
  SampleVolume sample;
  ASSERT_TRUE(sample.prepare());
  const QString backup = NonVol::deviceBackupPath(sample_device::kUnitId) + QStringLiteral("/2026-01-02_03.04.05");
  ASSERT_TRUE(QDir().mkpath(backup + QStringLiteral("/Garmin/Activities")));
  for (int i = 0; i < 3000; ++i)
    writeFile(backup + QStringLiteral("/Garmin/Activities/%1-a-rather-long-name-of-a-ride-in-the-hills.fit").arg(i),
              {});

  ServiceProcess service;
  ASSERT_TRUE(service.process().waitForStarted());
  IPCClient client(IPCClient::Options{});
  auto listener = std::make_shared<DeviceListener>();
  ASSERT_NO_FATAL_FAILURE(registerWhenLoaded(client, listener));
  sample.attach();
  ASSERT_TRUE(waitUntil([&] { return listener->newDevices.contains(sample_device::kUnitId); }));
  ASSERT_TRUE(client.service()->addDevice(sample_device::kUnitId).has_value());
  ASSERT_EQ(client.service()->backupsForDevice(sample_device::kUnitId).value(0).files().size(), 3000);

  BackupFlood flood(ipc::socketPath(), sample_device::kUnitId);
  ASSERT_TRUE(flood.connected());
  ASSERT_TRUE(waitUntil([&] { return flood.held(); }));
  sample.detach();
  ASSERT_TRUE(waitUntil([&] { return listener->disconnected.contains(sample_device::kUnitId); }));
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(client.service()->getServiceStatus().isLoadingDevices());
  EXPECT_EQ(client.service()->getDevices().size(), 1);
  EXPECT_FALSE(flood.closed());
  EXPECT_EQ(service.terminate(), 0);
}

TEST(ServiceProgram, FallbackRuntimeFolderThatIsNotPrivateIsAFailure) {
  // Without XDG_RUNTIME_DIR the service uses a folder of its own in the user's cache folder;
  // someone who made that folder first, or made it reachable by others, stops the start.
  const QString fallback = platform::cachesDirectory() + QStringLiteral("/dodoze-runtime");
  const QByteArray path = QFile::encodeName(fallback);
  const QString elsewhere = QDir::home().filePath(QStringLiteral("elsewhere"));
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0700), 0);
  struct Case {
    const char* name;
    std::function<bool()> squat;
  };
  const Case cases[] = {
      {"a folder open to others",
       [&] { return ::mkdir(path.constData(), 0700) == 0 && ::chmod(path.constData(), 0755) == 0; }},
      {"a link to another folder",
       [&] { return ::symlink(QFile::encodeName(elsewhere).constData(), path.constData()) == 0; }},
      {"a file",
       [&] {
         writeFile(fallback, "x");
         return true;
       }},
  };
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(path.constData());
    ::rmdir(path.constData());
    ASSERT_TRUE(c.squat());
    QProcess service;
    service.setProcessEnvironment(environment);
    service.setProcessChannelMode(QProcess::MergedChannels);
    service.start(programPath(QStringLiteral("dodoze-ostrel-service")), {});
    ASSERT_TRUE(service.waitForFinished(20000));
    const QString output = QString::fromUtf8(service.readAll());
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(service.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("is not a private folder of this user"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("no private runtime folder"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("already running"))) << output.toStdString();
  }
  ::unlink(path.constData());
  ::rmdir(path.constData());

  // With the folder its own, the service starts and listens there.
  QProcess service;
  service.setProcessEnvironment(environment);
  service.setProcessChannelMode(QProcess::ForwardedChannels);
  service.start(programPath(QStringLiteral("dodoze-ostrel-service")), {});
  ASSERT_TRUE(service.waitForStarted());
  EXPECT_TRUE(waitUntil(
      [&] { return QFileInfo::exists(fallback + QStringLiteral("/dodoze-ipc/") + kVastelServiceRegisteredName); },
      std::chrono::seconds(30)));
  ::kill(pid_t(service.processId()), SIGTERM);
  ASSERT_TRUE(service.waitForFinished(20000));
  EXPECT_EQ(service.exitCode(), 0);
  struct stat st {};
  ASSERT_EQ(::lstat(path.constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Without XDG_RUNTIME_DIR and with a long home folder the socket path in the runtime folder is
// too long for a socket address: the service listens in a short private folder of the temporary
// folder instead, where the user interface looks too; and when even that cannot be had, it does
// not start (a running service nobody can reach would hold the devices for nothing).
namespace {

bool takesAConnection() {
  QLocalSocket peer;
  peer.connectToServer(ipc::socketPath());
  return peer.waitForConnected(5000);
}

}  // namespace

// The service killed (SIGKILL) and started again at once, twenty times: each new copy finds the
// lock still held by the killed one (a copy of its descriptor kept here stands in for the kernel
// still closing them), waits for it instead of taking itself for a second copy, takes it once it
// is freed and serves.
TEST(ServiceProgram, AServiceKilledAndStartedAgainAtOnceServesEveryTime) {
  startWithAFreshServiceHome();
  Simulator simulator;
  simulator.writeOverrides(NonVol::overridesPath());
  auto service = std::make_unique<ServiceProcess>();
  ASSERT_TRUE(service->process().waitForStarted());
  ASSERT_TRUE(waitUntil(takesAConnection, std::chrono::seconds(30)));
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const pid_t killed = pid_t(service->process().processId());
    const int held = copyOfTheServiceLock(killed);
    ASSERT_GE(held, 0) << "no instance lock in the service's descriptors";
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    auto next = std::make_unique<ServiceProcess>();
    ASSERT_TRUE(next->process().waitForStarted());
    EXPECT_TRUE(
        waitUntil([&] { return someoneWaitsForTheServiceLock() || next->process().state() == QProcess::NotRunning; },
                  std::chrono::seconds(30)));
    EXPECT_EQ(next->process().state(), QProcess::Running) << "the new copy took itself for a second one";
    ::close(held);
    EXPECT_TRUE(waitUntil(takesAConnection, std::chrono::seconds(30)));
    // The killed copy lets go of its files as it ends, and that may come after the new copy took
    // the lock (its address space goes first): it counts as running until then, not after.
    EXPECT_TRUE(service->process().state() == QProcess::NotRunning || service->process().waitForFinished(30000));
    EXPECT_EQ(platform::RunningApplications::processIds(kVastelApplicationServiceBundleId),
              QList<qint64>{next->process().processId()});
    service = std::move(next);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(service->terminate(), 0);
}

TEST(ServiceProgram, WithALongHomeFolderTheServiceIsReachableOrDoesNotStart) {
  startWithAFreshServiceHome();
  const QString longCache =
      QDir::home().filePath(QStringLiteral("a-home-folder-with-a-name-far-longer-than-a-socket-"
                                           "address-holds/.cache"));
  ASSERT_TRUE(QDir().mkpath(longCache));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
  environment.insert(QStringLiteral("XDG_CACHE_HOME"), longCache);
  const QString shortFolder = QDir::tempPath() + QStringLiteral("/dodoze-ipc-") + QString::number(::geteuid());
  const QString socket = shortFolder + QLatin1Char('/') + kVastelServiceRegisteredName;
  {
    ServiceProcess service({}, {}, environment);
    ASSERT_TRUE(service.process().waitForStarted());
    // The socket's file comes with its bind, a moment before the service listens on it (a
    // connection in between is refused at once): reachable means a connection is taken.
    EXPECT_TRUE(waitUntil(
        [&] {
          QLocalSocket peer;
          peer.connectToServer(socket);
          return peer.waitForConnected(5000);
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(service.terminate(), 0);
  }
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(shortFolder).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Someone else's folder under the short name: the service refuses to start.
  ASSERT_TRUE(QDir(shortFolder).removeRecursively());
  const QString elsewhere = QDir::home().filePath(QStringLiteral("elsewhere-ipc"));
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(shortFolder).constData()), 0);
  QProcess refused;
  refused.setProcessEnvironment(environment);
  refused.setProcessChannelMode(QProcess::MergedChannels);
  refused.start(programPath(QStringLiteral("dodoze-ostrel-service")), {});
  ASSERT_TRUE(refused.waitForFinished(20000));
  const QString output = QString::fromUtf8(refused.readAll());
  EXPECT_EQ(refused.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(refused.exitCode(), 1) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("no private folder for its IPC socket"))) << output.toStdString();
  ::unlink(QFile::encodeName(shortFolder).constData());
}

namespace {

// Records the ANT callbacks.
class AntListener : public IPCClientListener {
 public:
  void newDeviceConnected(const ClientDeviceInfo& device) override {
    std::lock_guard lock(mutex);
    found.append(device);
  }
  void antDeviceSearchComplete(bool wasFound, const std::optional<Error>& error) override {
    std::lock_guard lock(mutex);
    searches.append(wasFound && !error);
  }
  void deviceAuthenticationComplete(const ClientDeviceInfo& device, const std::optional<Error>& error) override {
    std::lock_guard lock(mutex);
    authenticated.append({device.unitID(), !error.has_value()});
  }
  std::mutex mutex;
  QList<ClientDeviceInfo> found;
  QList<bool> searches;
  QList<QPair<quint32, bool>> authenticated;
};

constexpr quint32 kDemoWatch = 3'900'123'456u;  // the simulated stick's watch

}  // namespace

TEST(ServiceProgram, FindsAndPairsAWatchOnTheSimulatedAntStick) {
  startWithAFreshServiceHome();
  Simulator simulator;
  simulator.writeOverrides(NonVol::overridesPath());
  const QString folder = sourceDir() + QStringLiteral("/tools/devices/") + sample_device::kAntFolderName;
  const QString socket = QDir::home().filePath(QStringLiteral("antsim.sock"));
  QProcess antsim;
  antsim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  antsim.start(programPath(QStringLiteral("antsim")),
               {QStringLiteral("--socket"), socket, QStringLiteral("--device"), folder});
  ASSERT_TRUE(antsim.waitForStarted());
  ASSERT_TRUE(antsim.waitForReadyRead(10000));
  serviceDefaults().setString(socket, QStringLiteral("ant_simulated_stick_socket"));

  ServiceProcess service;
  ASSERT_TRUE(service.process().waitForStarted());
  ASSERT_TRUE(waitUntil([&] {
    return logText().contains(QStringLiteral("ANT notify:ANT_HOST_CONNECTED_INITIALIZED"));
  })) << logText().toStdString();
  IPCClient client(IPCClient::Options{});
  ASSERT_TRUE(waitUntil([&] { return client.setupConnection(); }));
  auto listener = std::make_shared<AntListener>();
  client.registerListener(listener);
  ASSERT_TRUE(waitUntil([&] { return !client.service()->getServiceStatus().isLoadingDevices(); }));
  EXPECT_EQ(client.service()->antHostStatus(), 2);

  client.service()->findNewAntDevice({});
  ASSERT_TRUE(waitUntil(
      [&] {
        std::lock_guard lock(listener->mutex);
        return !listener->searches.isEmpty();
      },
      std::chrono::seconds(60)));
  {
    std::lock_guard lock(listener->mutex);
    ASSERT_EQ(listener->found.size(), 1);
    EXPECT_EQ(listener->found[0].unitID(), kDemoWatch);
    EXPECT_EQ(listener->found[0].model(), QStringLiteral("Forelan 245"));
    EXPECT_EQ(listener->found[0].mountType(), 3);
  }

  // Pairing comes first: the watch's description is read over the paired link.
  client.service()->authenticateDevice(kDemoWatch);
  ASSERT_TRUE(waitUntil(
      [&] {
        std::lock_guard lock(listener->mutex);
        return !listener->authenticated.isEmpty();
      },
      std::chrono::seconds(60)));
  {
    std::lock_guard lock(listener->mutex);
    EXPECT_EQ(listener->authenticated[0], qMakePair(kDemoWatch, true));
  }
  const QFileInfo passkey(NonVol::deviceCachePath(kDemoWatch) + QStringLiteral("/ANTDeviceKey.bin"));
  EXPECT_TRUE(passkey.exists());
  EXPECT_EQ(passkey.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
  EXPECT_FALSE(logText().contains(QStringLiteral("ANTDeviceKey")));
  const auto added = client.service()->addDevice(kDemoWatch);
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(added->unitID(), kDemoWatch);

  // Once the link has been idle a while, the background search looks for the known watch; its
  // beacon says it has new data, and the device manager hears of it.
  const QString seen = QStringLiteral("ANT device %1 seen with new data").arg(kDemoWatch);
  EXPECT_TRUE(waitUntil([&] { return logText().contains(seen); }, std::chrono::seconds(60))) << logText().toStdString();

  EXPECT_EQ(service.terminate(), 0);
  antsim.write("quit\n");
  antsim.closeWriteChannel();
  EXPECT_TRUE(antsim.waitForFinished(10000));
}
