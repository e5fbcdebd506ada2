// The service's self-updater against the local simulator: a due check on an injected clock
// finds the offered version, downloads the image and its signature through the download
// manager, verifies both and keeps the update across a restart; an unattended install starts
// a recorded updater with its arguments. Images are signed with a key made for the test.

#include "core/Shared/Query/ServerUtil.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/AppUpdateErrors.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "service/Upmender/tests/UpdateImageSupport.h"
#include "service/pellamService/app/ServiceAppDelegate.h"
#include "service/pellamService/updates/app/ServicePrompter.h"
#include "service/pellamService/updates/app/Upmender.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace ostrel::test;

namespace {

class RecordingDelegate : public UpmenderDelegate {
 public:
  bool allow = false;
  QStringList events;
  bool canInstallApplicationUpdate(const AppUpdate& update, bool clientInitiated) override {
    events << QStringLiteral("can %1 %2")
                  .arg(update.version(), clientInitiated ? QStringLiteral("client") : QStringLiteral("service"));
    return allow;
  }
  void willStartApplicationUpdate(const AppUpdate&) override { events << QStringLiteral("will"); }
  void didStartApplicationUpdate(const AppUpdate&) override { events << QStringLiteral("did"); }
  void startApplicationUpdateFailed(const AppUpdate&) override { events << QStringLiteral("failed"); }
};

class upmender_service : public ::testing::Test {
 protected:
  const QString home = QDir::homePath();
  const QString fixtures = home + QStringLiteral("/fixtures");
  const QString program = home + QStringLiteral("/opt/Dodoze Ostrel.app");
  const QString record = home + QStringLiteral("/updater-record");
  const QDateTime clock = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
  SigningKey key;
  std::unique_ptr<Simulator> simulator;
  std::shared_ptr<ScriptedPrompter> prompter = std::make_shared<ScriptedPrompter>();
  RecordingDelegate delegate;

  void SetUp() override {
    platform::UserDefaults::setStandardDomain(kVastelApplicationServiceBundleId);
    // The cases of a program share its home: each starts without the settings, overrides,
    // downloaded images, program folder and updater record an earlier case left.
    platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId).setPersistentDomain({});
    QFile::remove(NonVol::overridesPath());
    emptyFolder(NonVol::appUpdatePath());
    QDir(program).removeRecursively();
    QFile::remove(record);
    setInstalledVersion(QStringLiteral("7.2.1"));
    makeProgramFolder(program, QStringLiteral("1"), home + QStringLiteral("/marker"), key.publicKeyPem());
    // The updater stand-in records where it was started from and with what.
    writeFile(program + QStringLiteral("/bin/upmender"),
              QStringLiteral("#!/bin/sh\n{ echo \"$0\"; for a in \"$@\"; do echo \"$a\"; done; } > '%1'\n")
                  .arg(record)
                  .toUtf8());
    offer(QStringLiteral("7.3.0"), false, key);
  }

  // The simulator's answer: the version and a signed image (signed by `signer`).
  void offer(const QString& version, bool required, const SigningKey& signer) {
    const QString image = fixtures + QStringLiteral("/software/files/DodozeOstrel-%1.tar.gz").arg(version);
    writeImage(image, programImageEntries(QStringLiteral("Dodoze Ostrel.app"), version,
                                          home + QStringLiteral("/marker"), key.publicKeyPem()));
    signer.writeSignature(image);
    writeFile(
        fixtures + QStringLiteral("/software/application-update.json"),
        QStringLiteral(
            R"({"VersionNumber": "%1", "IsRequiredUpdate": %2, "CanInstallSilently": true, "File": "files/DodozeOstrel-%1.tar.gz"})")
            .arg(version, required ? QStringLiteral("true") : QStringLiteral("false"))
            .toUtf8());
    simulator = std::make_unique<Simulator>(fixtures);
    ASSERT_TRUE(simulator->isRunning());
    simulator->writeOverrides(NonVol::overridesPath());
    ServerUtil::resetOverrides();  // the process keeps the addresses it read first
  }

  // The version the query tells the web service, and the one a stored update is compared with.
  static void setInstalledVersion(const QString& version) {
    platform::Bundle::setMain(kVastelApplicationServiceBundleId, version, version);
  }

  std::shared_ptr<Upmender> makeUpmender() {
    Upmender::Options o;
    o.now = [this] { return clock; };
    o.random = [] { return 1u; };  // one day, one hour and one minute before now: due
    o.prompter = prompter;
    o.programFolder = program;
    o.dueCheckDelayMs = 0;
    auto upmender = Upmender::create(o);
    upmender->setDelegate(&delegate);
    return upmender;
  }

  static bool reaches(const std::shared_ptr<Upmender>& upmender, qint32 state) {
    return waitUntil([&] { return upmender->progress().state() == state; }, std::chrono::seconds(20));
  }
  QVariantMap storedUpdate() const {
    return platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId)
        .dictionaryForKey(QString::fromLatin1(kAppUpdateKey));
  }
};

TEST_F(upmender_service, DueCheckDownloadsVerifiesAndSurvivesARestart) {
  {
    auto upmender = makeUpmender();
    upmender->start();
    ASSERT_TRUE(reaches(upmender, kAppUpdateReady)) << upmender->progress().state();
    const AppUpdateProgress progress = upmender->progress();
    EXPECT_EQ(progress.userInfo().version, std::optional<QString>(QStringLiteral("7.3.0")));
    EXPECT_EQ(progress.userInfo().isRequired, std::optional<bool>(false));
    // The ready update was offered for an unattended install, which the delegate refused.
    EXPECT_EQ(delegate.events, QStringList{QStringLiteral("can 7.3.0 service")});
    EXPECT_TRUE(QFileInfo::exists(NonVol::appUpdatePath() + QStringLiteral("/DodozeOstrel-7.3.0.tar.gz.sig")));
    EXPECT_EQ(storedUpdate().value(QString::fromLatin1(AppUpdate::kNewVersionKey)).toString(), QStringLiteral("7.3.0"));
    // The due date moved on by 14 days from where it was.
    const QDateTime next = platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId)
                               .dateForKey(QString::fromLatin1(kNextApplicationUpdateCheckKey));
    EXPECT_EQ(next, clock.addDays(-1).addSecs(-3660).addSecs(kApplicationUpdateCheckIntervalSeconds));
  }
  // A new service process: the stored update verifies at once, without a check.
  simulator.reset();
  delegate.events.clear();
  auto restarted = makeUpmender();
  restarted->start();
  EXPECT_EQ(restarted->progress().state(), kAppUpdateReady);
  ASSERT_TRUE(restarted->update());
  EXPECT_EQ(restarted->update()->version(), QStringLiteral("7.3.0"));
  EXPECT_TRUE(delegate.events.isEmpty());

  // The unattended install: the user is asked, then the updater copy starts detached.
  delegate.allow = true;
  EXPECT_TRUE(restarted->startUpdate(false, false));
  EXPECT_EQ(delegate.events,
            (QStringList{QStringLiteral("can 7.3.0 service"), QStringLiteral("will"), QStringLiteral("did")}));
  ASSERT_EQ(prompter->asked().size(), 1);
  EXPECT_EQ(prompter->asked()[0].messageText, QStringLiteral("ApplicationUpdateDialogTitle"));
  EXPECT_EQ(prompter->asked()[0].informativeArgument, QStringLiteral("7.3.0"));
  ASSERT_TRUE(waitUntil([&] { return readFile(record).count('\n') == 7; }));
  QStringList lines = QString::fromUtf8(readFile(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  const QFileInfo copy(lines.takeFirst());
  EXPECT_EQ(copy.fileName(), QStringLiteral("upmender"));
  EXPECT_TRUE(copy.absolutePath().startsWith(QDir::tempPath() + QStringLiteral("/upmender-")));
  EXPECT_EQ(QFileInfo(copy.absolutePath()).permissions() &
                (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::ExeOther),
            QFileDevice::Permissions());
  EXPECT_EQ(
      lines,
      (QStringList{QStringLiteral("-update"), NonVol::appUpdatePath() + QStringLiteral("/DodozeOstrel-7.3.0.tar.gz"),
                   QStringLiteral("-current"), program, QStringLiteral("-restart"), QStringLiteral("service")}));
  EXPECT_TRUE(storedUpdate().isEmpty());
  // The update is handed over: a second install finds none.
  EXPECT_FALSE(restarted->startUpdate(true, true));
}

TEST_F(upmender_service, AnImageSignedByAnotherKeyIsNeverReady) {
  SigningKey other;
  offer(QStringLiteral("7.3.0"), false, other);
  auto upmender = makeUpmender();
  upmender->start();
  ASSERT_TRUE(reaches(upmender, kAppUpdateFailed)) << upmender->progress().state();
  EXPECT_TRUE(storedUpdate().isEmpty());
  EXPECT_FALSE(upmender->startUpdate(true, true));
  EXPECT_TRUE(delegate.events.isEmpty());
}

// A failed update says which version it was and what failed: the signature that never came,
// or one made by another key.
TEST_F(upmender_service, AFailedUpdateNamesItsVersionAndWhatFailed) {
  const struct {
    const char* name;
    bool unsigned_;
    qint64 code;
    bool withoutKey = false;  // the program has no key of its own to check with
  } cases[] = {{"no signature", true, kVastelAppUpdateNoSignatureError},
               {"another key", false, kVastelAppUpdateSignatureError},
               // What the update lacks is said first, whatever the program has to check it with.
               {"no signature and no key", true, kVastelAppUpdateNoSignatureError, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    emptyFolder(NonVol::appUpdatePath());
    // Each case's check is due again.
    platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId)
        .removeObjectForKey(QString::fromLatin1(kNextApplicationUpdateCheckKey));
    SigningKey other;
    offer(QStringLiteral("7.3.0"), false, other);
    if (c.unsigned_) QFile::remove(fixtures + QStringLiteral("/software/files/DodozeOstrel-7.3.0.tar.gz.sig"));
    if (c.withoutKey) {
      ASSERT_TRUE(QFile::remove(program + QLatin1Char('/') + QString::fromLatin1(kAppUpdateSigningKeyFile)));
    }
    auto upmender = makeUpmender();
    upmender->start();
    ASSERT_TRUE(reaches(upmender, kAppUpdateFailed)) << upmender->progress().state();
    const AppUpdateInfo info = upmender->progress().userInfo();
    EXPECT_EQ(info.version, std::optional<QString>(QStringLiteral("7.3.0")));
    ASSERT_TRUE(info.error);
    const Error error = *info.error;
    EXPECT_EQ(error.domain(), QLatin1String(kVastelErrorDomain));
    EXPECT_EQ(error.code(), c.code) << error.localizedDescription().toStdString();
  }
}

TEST_F(upmender_service, NoNewerVersionAndSkippedChecksStayIdle) {
  setInstalledVersion(QStringLiteral("7.4"));
  auto upmender = makeUpmender();
  upmender->checkServerForUpdates(true);
  EXPECT_EQ(upmender->progress().state(), kAppUpdateChecking);
  ASSERT_TRUE(reaches(upmender, kAppUpdateIdle));
  EXPECT_FALSE(upmender->update());

  QVariantMap overrides = platform::PropertyList::readDictionaryOrEmpty(NonVol::overridesPath());
  overrides.insert(QString::fromLatin1(kSkipAppUpdateCheckKey), true);
  ASSERT_TRUE(platform::PropertyList::write(NonVol::overridesPath(), overrides));
  upmender->checkServerForUpdates(true);
  EXPECT_EQ(upmender->progress().state(), kAppUpdateIdle);
}

TEST_F(upmender_service, AStoredUpdateThatIsNotNewerIsDropped) {
  const auto update =
      AppUpdate::create(QStringLiteral("7.3"), QUrl(QStringLiteral("https://example.com/DodozeOstrel-7.3.tar.gz")),
                        QStringLiteral("00"), 10, false, false);
  ASSERT_TRUE(update);
  auto& defaults = platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId);
  defaults.setObject(update->toDictionary(), QString::fromLatin1(kAppUpdateKey));
  defaults.setObject(clock.addDays(3), QString::fromLatin1(kNextApplicationUpdateCheckKey));
  writeFile(NonVol::appUpdatePath() + QStringLiteral("/DodozeOstrel-7.3.tar.gz"), "old");
  setInstalledVersion(QStringLiteral("7.3.0"));
  auto upmender = makeUpmender();
  upmender->start();
  EXPECT_TRUE(storedUpdate().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(NonVol::appUpdatePath() + QStringLiteral("/DodozeOstrel-7.3.tar.gz")));
  EXPECT_EQ(upmender->progress().state(), kAppUpdateIdle);
}

TEST(upmender_versions, CompareComponentByComponent) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  for (const Case& c : {Case{"7.3", "7.2.1", 1}, Case{"7.10", "7.9", 1}, Case{"7.3.0", "7.3", 0},
                        Case{"7.2.1", "7.3", -1}, Case{"8", "7.99.99", 1}}) {
    const int result = Upmender::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
  }
}

// The service's start-up installs a ready update unattended while the user-interface program
// runs, and then quits without starting the rest.
TEST_F(upmender_service, ServiceStartUpStartsAReadyUpdate) {
  {
    auto first = makeUpmender();
    first->start();
    ASSERT_TRUE(reaches(first, kAppUpdateReady));
  }
  QProcess client;
  client.start(programPath(QStringLiteral("upmender_lock_holder")), {QStringLiteral("never")});
  ASSERT_TRUE(client.waitForReadyRead(5000));

  ServiceAppDelegate::Options o;
  o.prompter = prompter;
  o.setUpProcess = false;
  o.upmender = makeUpmender();
  ServiceAppDelegate app(o);
  ASSERT_TRUE(app.applicationWillFinishLaunching());
  app.applicationDidFinishLaunching();
  EXPECT_FALSE(app.isStarted());
  ASSERT_TRUE(waitUntil([&] { return readFile(record).count('\n') == 7; }));
  EXPECT_TRUE(readFile(record).endsWith("-restart\nservice\n"));
  app.shutdown();
  client.kill();
  client.waitForFinished();
}

}  // namespace
