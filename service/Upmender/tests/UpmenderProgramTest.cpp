// The updater program run as a child process against a fake installed program folder under
// the private test home, with images signed by a key made for the test.

#include "core/util/OstrelConstants.h"
#include "platform/UserDefaults.h"
#include "service/Upmender/UpmenderApp.h"
#include "service/Upmender/tests/UpdateImageSupport.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ostrel::test;
using Kind = ImageEntry::Kind;

namespace {

class upmender_program : public ::testing::Test {
 protected:
  const QString home = QDir::homePath();
  const QString apps = home + QStringLiteral("/opt");
  const QString installed = apps + QStringLiteral("/Dodoze Ostrel.app");
  const QString marker = home + QStringLiteral("/marker");
  const QString image = home + QStringLiteral("/.local/share/updates/DodozeOstrel-2.0.tar.gz");
  const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
  SigningKey key;

  struct Run {
    int exitCode = -1;
    QString log;
    qint64 elapsedMs = 0;
  };

  void SetUp() override {
    // The cases of a program share its home: each starts without the program folders, images,
    // unpacked updates, marker and settings an earlier case left.
    QDir(apps).removeRecursively();
    QDir(QFileInfo(image).absolutePath()).removeRecursively();
    for (const QString& folder : runtimeUpdateFolders()) QDir(runtime + QLatin1Char('/') + folder).removeRecursively();
    QFile::remove(marker);
    platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId).setPersistentDomain({});
    makeProgramFolder(installed, QStringLiteral("1"), marker, key.publicKeyPem());
  }

  void signedImage(const QList<ImageEntry>& entries) {
    writeImage(image, entries);
    key.writeSignature(image);
  }

  Run run(const QString& restart = QStringLiteral("client"), QString current = {}, const QString& runtimeFolder = {}) {
    if (current.isEmpty()) current = installed;
    // The program reads the settings this test stored: they are in the file before it starts.
    platform::UserDefaults::synchronizeAll();
    QProcess process;
    if (!runtimeFolder.isEmpty()) {
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
      process.setProcessEnvironment(environment);
    }
    QElapsedTimer clock;
    clock.start();
    process.start(
        programPath(QStringLiteral("upmender")),
        {QStringLiteral("-update"), image, QStringLiteral("-current"), current, QStringLiteral("-restart"), restart});
    EXPECT_TRUE(process.waitForFinished(40000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError()), clock.elapsed()};
  }

  QString installedTag() const { return QString::fromUtf8(readFile(installed + QStringLiteral("/bin/dodoze-ostrel"))); }
  bool oldFolderUntouched() const {
    return installedTag().contains(QStringLiteral("client 1")) &&
           !QFileInfo::exists(installed + QStringLiteral("/share/dodoze-ostrel/version.txt"));
  }
  // Nothing but the program folders the test expects: no staging or backup copies.
  QStringList appsListing() const {
    return QDir(apps).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }
  QStringList runtimeUpdateFolders() const {
    return QDir(runtime).entryList({QStringLiteral("DodozeUpdate*")}, QDir::Dirs);
  }
};

TEST_F(upmender_program, ReplacesTheFolderAndRestartsTheClient) {
  signedImage(
      programImageEntries(QStringLiteral("Dodoze Ostrel.app"), QStringLiteral("2"), marker, key.publicKeyPem()));
  const Run r = run();
  EXPECT_EQ(r.exitCode, 0) << r.log.toStdString();
  EXPECT_TRUE(r.log.contains(QStringLiteral("Successfully copied update to ") + installed));
  EXPECT_FALSE(r.log.contains(QStringLiteral("Waiting for client")));
  ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(marker); }));
  EXPECT_TRUE(waitUntil([&] { return readFile(marker) == "client 2\n"; }));
  EXPECT_EQ(readFile(installed + QStringLiteral("/share/dodoze-ostrel/version.txt")), "2");
  EXPECT_TRUE(QFileInfo(installed + QStringLiteral("/bin/ostrel")).isSymLink());
  EXPECT_EQ(appsListing(), QStringList{QStringLiteral("Dodoze Ostrel.app")});
  EXPECT_TRUE(runtimeUpdateFolders().isEmpty());
}

// With the runtime folder on another file system the unpacked folder is copied beside the
// installed one instead of moved.
TEST_F(upmender_program, CopiesTheNewFolderFromAnotherFileSystem) {
  struct stat shm {
  }, here{};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(home).constData(), &here) != 0 ||
      shm.st_dev == here.st_dev)
    GTEST_SKIP() << "no second file system";
  QByteArray folderTemplate("/dev/shm/upmender-test-XXXXXX");
  ASSERT_TRUE(::mkdtemp(folderTemplate.data()));
  const QString otherRuntime = QString::fromLocal8Bit(folderTemplate);
  signedImage(
      programImageEntries(QStringLiteral("Dodoze Ostrel.app"), QStringLiteral("2"), marker, key.publicKeyPem()));
  const Run r = run(QStringLiteral("client"), {}, otherRuntime);
  QDir(otherRuntime).removeRecursively();
  EXPECT_EQ(r.exitCode, 0) << r.log.toStdString();
  EXPECT_EQ(readFile(installed + QStringLiteral("/share/dodoze-ostrel/version.txt")), "2");
  EXPECT_TRUE(QFileInfo(installed + QStringLiteral("/bin/dodoze-ostrel")).isExecutable());
  EXPECT_TRUE(QFileInfo(installed + QStringLiteral("/bin/ostrel")).isSymLink());
  EXPECT_EQ(appsListing(), QStringList{QStringLiteral("Dodoze Ostrel.app")});
}

TEST_F(upmender_program, RestartsTheServiceOrSaysThereIsNone) {
  signedImage(
      programImageEntries(QStringLiteral("Dodoze Ostrel 2.app"), QStringLiteral("2"), marker, key.publicKeyPem()));
  Run r = run(QStringLiteral("service"));
  EXPECT_EQ(r.exitCode, 0) << r.log.toStdString();
  // The new folder keeps its own name; the old one is gone.
  EXPECT_EQ(appsListing(), QStringList{QStringLiteral("Dodoze Ostrel 2.app")});
  EXPECT_TRUE(waitUntil([&] { return readFile(marker) == "service 2\n"; }));

  // An image without the service program: installed, nothing restarted.
  QFile::remove(marker);
  signedImage(programImageEntries(QStringLiteral("Dodoze Ostrel 3.app"), QStringLiteral("3"), marker,
                                  key.publicKeyPem(), false));
  r = run(QStringLiteral("service"), apps + QStringLiteral("/Dodoze Ostrel 2.app"));
  EXPECT_EQ(r.exitCode, 0) << r.log.toStdString();
  EXPECT_TRUE(r.log.contains(QStringLiteral("No service found to restart. Exiting without restart.")));
  EXPECT_EQ(appsListing(), QStringList{QStringLiteral("Dodoze Ostrel 3.app")});

  // No restart kind at all.
  signedImage(
      programImageEntries(QStringLiteral("Dodoze Ostrel 4.app"), QStringLiteral("4"), marker, key.publicKeyPem()));
  r = run(QString(), apps + QStringLiteral("/Dodoze Ostrel 3.app"));
  // Said before any program is started: none is, now or after the updater has ended.
  EXPECT_TRUE(r.log.contains(QStringLiteral("Unknown restart type given: . Exiting without restart.")));
  EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST_F(upmender_program, UnpacksIntoTheFirstFreeNumberedRuntimeFolder) {
  QDir().mkpath(runtime + QStringLiteral("/DodozeUpdate"));
  QDir().mkpath(runtime + QStringLiteral("/DodozeUpdate1"));
  signedImage(
      programImageEntries(QStringLiteral("Dodoze Ostrel.app"), QStringLiteral("2"), marker, key.publicKeyPem()));
  const Run r = run();
  EXPECT_EQ(r.exitCode, 0) << r.log.toStdString();
  EXPECT_TRUE(r.log.contains(QStringLiteral("Mounted update volume ") + runtime + QStringLiteral("/DodozeUpdate2\n")));
  EXPECT_EQ(runtimeUpdateFolders(), (QStringList{QStringLiteral("DodozeUpdate"), QStringLiteral("DodozeUpdate1")}));

  EXPECT_EQ(upmender::makeNumberedFolder(runtime + QStringLiteral("/DodozeUpdate")),
            runtime + QStringLiteral("/DodozeUpdate2"));
  const auto permissions = QFileInfo(runtime + QStringLiteral("/DodozeUpdate2")).permissions();
  EXPECT_TRUE(permissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
  EXPECT_FALSE(permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                              QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
}

TEST_F(upmender_program, DebImageGoesToTheInstallerCommandWithoutRestart) {
  const QString record = home + QStringLiteral("/installer-record");
  const QString recorder = home + QStringLiteral("/recorder.sh");
  writeFile(recorder,
            QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '%1'\nhead -c 5 \"$2\" >> '%1'\n")
                .arg(record)
                .toUtf8());
  platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId)
      .setString(QStringLiteral("/bin/sh ") + recorder + QStringLiteral(" --fake"),
                 QString::fromLatin1(upmender::kInstallerCommandKey));
  signedImage({{QStringLiteral("a-notes.txt"), Kind::File, "notes", 0644},
               {QStringLiteral("dodoze-ostrel_2.0_amd64.deb"), Kind::File, "!<arch>\n", 0644},
               {QStringLiteral("z.app/bin/dodoze-ostrel"), Kind::File, "x", 0755}});
  const Run r = run();
  EXPECT_EQ(r.exitCode, 0) << r.log.toStdString();
  const QStringList lines = QString::fromUtf8(readFile(record)).split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("--fake"));
  EXPECT_EQ(lines[1], runtime + QStringLiteral("/DodozeUpdate/dodoze-ostrel_2.0_amd64.deb"));
  EXPECT_EQ(lines[2], QStringLiteral("!<arc"));
  EXPECT_TRUE(oldFolderUntouched());
  // The installer ran to its end inside the updater, and a package starts no program after it.
  EXPECT_FALSE(r.log.contains(QStringLiteral("Successfully copied update"))) << r.log.toStdString();
  EXPECT_FALSE(QFileInfo::exists(marker));
  EXPECT_TRUE(runtimeUpdateFolders().isEmpty());
}

TEST_F(upmender_program, BadSignaturesLeaveTheOldFolderAndRemoveTheImage) {
  enum class Fault { FlippedByte, WrongKeySetting, MissingSignature, UnsafeEntry };
  for (const Fault fault : {Fault::FlippedByte, Fault::WrongKeySetting, Fault::MissingSignature, Fault::UnsafeEntry}) {
    QList<ImageEntry> entries =
        programImageEntries(QStringLiteral("Dodoze Ostrel.app"), QStringLiteral("2"), marker, key.publicKeyPem());
    if (fault == Fault::UnsafeEntry)
      entries.append({QStringLiteral("Dodoze Ostrel.app/../../../../escaped"), Kind::File, "x", 0644});
    signedImage(entries);
    if (fault == Fault::FlippedByte) {
      QByteArray bytes = readFile(image);
      bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
      writeFile(image, bytes);
    }
    if (fault == Fault::WrongKeySetting) {
      SigningKey other;
      writeFile(home + QStringLiteral("/other.pem"), other.publicKeyPem());
      platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId)
          .setString(home + QStringLiteral("/other.pem"), QString::fromLatin1(upmender::kSigningKeyPathKey));
    }
    if (fault == Fault::MissingSignature) QFile::remove(image + QStringLiteral(".sig"));

    const Run r = run();
    EXPECT_EQ(r.exitCode, 1) << r.log.toStdString();
    EXPECT_TRUE(oldFolderUntouched()) << static_cast<int>(fault);
    EXPECT_EQ(appsListing(), QStringList{QStringLiteral("Dodoze Ostrel.app")});
    EXPECT_TRUE(runtimeUpdateFolders().isEmpty());
    if (fault == Fault::UnsafeEntry) {
      EXPECT_TRUE(r.log.contains(QStringLiteral("Unable to mount volume for image")));
    } else {
      EXPECT_TRUE(r.log.contains(QStringLiteral("failed its signature check"))) << r.log.toStdString();
      EXPECT_FALSE(QFileInfo::exists(image));
      EXPECT_FALSE(QFileInfo::exists(image + QStringLiteral(".sig")));
    }
    platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId)
        .removeObjectForKey(QString::fromLatin1(upmender::kSigningKeyPathKey));
  }
}

// Validly signed images the updater must still refuse: a link chain that leads above the
// program folder (each link stays inside as written), a program folder and a package that are
// not newer than the running program, and a program folder that tells no version.
TEST_F(upmender_program, RefusesSignedImagesWithLinksOutOrNoNewerVersion) {
  const QString app = QStringLiteral("Dodoze Ostrel.app");
  const QString running = QStringLiteral(OSTREL_VERSION);
  const auto withVersion = [&](const QString& version) {
    QList<ImageEntry> entries = programImageEntries(app, QStringLiteral("2"), marker, key.publicKeyPem());
    for (ImageEntry& entry : entries) {
      if (entry.name.endsWith(QStringLiteral("version.txt"))) entry.data = version.toUtf8();
    }
    return entries;
  };
  struct Case {
    const char* what;
    QList<ImageEntry> entries;
    const char* reason;
  };
  QList<ImageEntry> chain = withVersion(QStringLiteral("2"));
  chain.append({app + QStringLiteral("/d"), Kind::Link, ".", 0777});
  chain.append({app + QStringLiteral("/e"), Kind::Link, "d/d/d/../../../..", 0777});
  QList<ImageEntry> unversioned = withVersion({});
  unversioned.removeIf([](const ImageEntry& entry) { return entry.name.endsWith(QStringLiteral("version.txt")); });
  const Case cases[] = {
      {"links out", chain, "Refused link e -> d/d/d/../../../..: it leads out of the program folder"},
      {"the same version", withVersion(running), "is not newer than the running version"},
      {"an older version", withVersion(QStringLiteral("0.9.1")), "its version 0.9.1 is not newer"},
      {"no version", unversioned, "it tells no version"},
      {"an older package",
       {{QStringLiteral("dodoze-ostrel_0.9_amd64.deb"), Kind::File, "!<arch>\n", 0644}},
       "its version 0.9 is not newer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    signedImage(c.entries);
    const Run r = run();
    EXPECT_EQ(r.exitCode, 1) << r.log.toStdString();
    EXPECT_TRUE(r.log.contains(QString::fromUtf8(c.reason))) << r.log.toStdString();
    EXPECT_TRUE(oldFolderUntouched());
    EXPECT_EQ(appsListing(), QStringList{app});
    EXPECT_TRUE(runtimeUpdateFolders().isEmpty());
  }
}

TEST_F(upmender_program, AFailedSecondRenamePutsTheOldFolderBack) {
  // The image's folder name is taken by a non-empty folder: the rename of the new folder
  // fails after the old one was moved aside.
  writeFile(apps + QStringLiteral("/Dodoze Ostrel 2.app/keep"), "keep");
  signedImage(
      programImageEntries(QStringLiteral("Dodoze Ostrel 2.app"), QStringLiteral("2"), marker, key.publicKeyPem()));
  const Run r = run();
  EXPECT_EQ(r.exitCode, 1) << r.log.toStdString();
  EXPECT_TRUE(r.log.contains(QStringLiteral("Unable to copy update")));
  EXPECT_TRUE(oldFolderUntouched());
  EXPECT_EQ(readFile(apps + QStringLiteral("/Dodoze Ostrel 2.app/keep")), "keep");
  EXPECT_EQ(appsListing(), (QStringList{QStringLiteral("Dodoze Ostrel 2.app"), QStringLiteral("Dodoze Ostrel.app")}));
}

TEST_F(upmender_program, RefusesDestinationsThatAreNoProgramFolder) {
  signedImage(
      programImageEntries(QStringLiteral("Dodoze Ostrel.app"), QStringLiteral("2"), marker, key.publicKeyPem()));
  const QString link = home + QStringLiteral("/link.app");
  QFile::link(installed, link);
  QDir().mkpath(home + QStringLiteral("/bin"));
  writeFile(home + QStringLiteral("/bin/dodoze-ostrel"), "#!/bin/sh\n");
  platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId)
      .setString(installed + QStringLiteral("/share/dodoze-ostrel/app-update-signing-key.pem"),
                 QString::fromLatin1(upmender::kSigningKeyPathKey));
  for (const QString& current : {link, home, QStringLiteral("/"), apps}) {
    key.writeSignature(image);
    const Run r = run(QStringLiteral("client"), current);
    EXPECT_EQ(r.exitCode, 1) << current.toStdString();
    EXPECT_TRUE(r.log.contains(QStringLiteral("Invalid destination: ") + current)) << r.log.toStdString();
    EXPECT_TRUE(oldFolderUntouched());
  }
}

TEST_F(upmender_program, KeepsFoldersOfThePackageManagerAndOfOtherPrograms) {
  struct Case {
    const char* name;
    const char* file;  // what the installed folder holds besides the programs
    const char* said;
  };
  for (const Case& c : {Case{"packaged", upmender::kPackageMarkFileName, "was installed by the package manager"},
                        Case{"shared prefix", "bin/vim", "holds other programs (vim)"}}) {
    SCOPED_TRACE(c.name);
    writeFile(installed + QLatin1Char('/') + QString::fromLatin1(c.file), "dpkg\n");
    signedImage(
        programImageEntries(QStringLiteral("Dodoze Ostrel.app"), QStringLiteral("2"), marker, key.publicKeyPem()));
    const Run r = run();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.log.contains(QString::fromLatin1(c.said))) << r.log.toStdString();
    EXPECT_TRUE(oldFolderUntouched());
    EXPECT_EQ(appsListing(), QStringList{QStringLiteral("Dodoze Ostrel.app")});
    EXPECT_TRUE(runtimeUpdateFolders().isEmpty());
    QFile::remove(installed + QLatin1Char('/') + QString::fromLatin1(c.file));
  }
  // The package manager's own way stays open to a packaged program: a package goes to the
  // installer command.
  writeFile(installed + QLatin1Char('/') + QString::fromLatin1(upmender::kPackageMarkFileName), "dpkg\n");
  const QString record = home + QStringLiteral("/installer-record");
  platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId)
      .setString(QStringLiteral("/usr/bin/touch ") + record, QString::fromLatin1(upmender::kInstallerCommandKey));
  signedImage({{QStringLiteral("dodoze-ostrel_2.0_amd64.deb"), Kind::File, "!<arch>\n", 0644}});
  const Run r = run();
  EXPECT_EQ(r.exitCode, 0) << r.log.toStdString();
  EXPECT_TRUE(QFileInfo::exists(record));
  EXPECT_TRUE(oldFolderUntouched());
}

class upmender_wait : public upmender_program {
 protected:
  QProcess holder;
  void startHolder(const QStringList& args) {
    holder.start(programPath(QStringLiteral("upmender_lock_holder")), args);
    ASSERT_TRUE(holder.waitForReadyRead(5000));
  }
  void TearDown() override {
    if (holder.state() != QProcess::NotRunning) {
      holder.kill();
      holder.waitForFinished();
    }
  }
};

TEST_F(upmender_wait, WaitsForAProgramThatQuits) {
  signedImage(
      programImageEntries(QStringLiteral("Dodoze Ostrel.app"), QStringLiteral("2"), marker, key.publicKeyPem()));
  startHolder({QStringLiteral("1")});
  const Run r = run();
  EXPECT_EQ(r.exitCode, 0) << r.log.toStdString();
  EXPECT_TRUE(r.log.contains(QStringLiteral("Waiting for client or service to shut down.")));
  EXPECT_GE(r.elapsedMs, 500);
  EXPECT_FALSE(r.log.contains(QStringLiteral("terminate")));
  EXPECT_EQ(readFile(installed + QStringLiteral("/share/dodoze-ostrel/version.txt")), "2");
}

TEST_F(upmender_wait, TerminatesAProgramThatNeverQuits) {
  signedImage(
      programImageEntries(QStringLiteral("Dodoze Ostrel.app"), QStringLiteral("2"), marker, key.publicKeyPem()));
  startHolder({QStringLiteral("never")});
  const Run r = run();
  EXPECT_EQ(r.exitCode, 0) << r.log.toStdString();
  EXPECT_TRUE(r.log.contains(QStringLiteral("Asking process %1 to terminate.").arg(holder.processId())));
  EXPECT_GT(r.elapsedMs, 10000);
  EXPECT_EQ(readFile(installed + QStringLiteral("/share/dodoze-ostrel/version.txt")), "2");
}

TEST_F(upmender_wait, GivesUpOnAProgramThatIgnoresTermination) {
  signedImage(
      programImageEntries(QStringLiteral("Dodoze Ostrel.app"), QStringLiteral("2"), marker, key.publicKeyPem()));
  startHolder({QStringLiteral("never"), QStringLiteral("ignore-term")});
  const Run r = run();
  EXPECT_EQ(r.exitCode, 1) << r.log.toStdString();
  EXPECT_GT(r.elapsedMs, 15000);
  EXPECT_TRUE(r.log.contains(QStringLiteral("nothing was changed")));
  EXPECT_TRUE(oldFolderUntouched());
  EXPECT_TRUE(QFileInfo::exists(image));
}

}  // namespace
