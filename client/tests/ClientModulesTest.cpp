// The modules of the program: where the program looks for them (beside it in a build folder and
// below an install's prefix), the page factory's names that a module registers only when one of
// them is first asked for, and the sound player loaded from its module with the first sound.
// This test program is linked as the program is (the same libraries, keeping and exporting what
// the modules use of them), so the build's modules load into it.

#include "client/ClientModules.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/Util/SoundPlayer.h"
#include "client/tests/support/ToneFile.h"
#include "tests/support/TestEnv.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ostrel::test;

namespace {

// Whether a file whose name holds `name` is mapped into this process.
bool mapped(const char* name) { return readFile(QStringLiteral("/proc/self/maps")).contains(name); }

TEST(ClientModules, LieBelowTheProgramsPrefixWithTheirHelpers) {
  struct Case {
    const char* programFolder;
    const char* name;
    const char* path;
  };
  for (const Case& c :
       {Case{"/usr/bin", "web", "/usr/libexec/dodoze-ostrel/libdodoze-ostrel-web.so"},
        Case{"/opt/dodoze-ostrel/bin/", "sound", "/opt/dodoze-ostrel/libexec/dodoze-ostrel/libdodoze-ostrel-sound.so"},
        Case{"/home/me/build/bin", "sound", "/home/me/build/libexec/dodoze-ostrel/libdodoze-ostrel-sound.so"}}) {
    EXPECT_EQ(client_modules::modulePath(QString::fromLatin1(c.programFolder), QString::fromLatin1(c.name)),
              QString::fromLatin1(c.path));
  }
  // A build folder lays them out the same way: this program runs from its tests/ folder.
  const QString sound = client_modules::modulePath(QString::fromLatin1(client_modules::kSound));
  EXPECT_EQ(sound, binaryDir() + QStringLiteral("/libexec/dodoze-ostrel/libdodoze-ostrel-sound.so"));
  EXPECT_TRUE(QFile::exists(sound));
}

TEST(ClientModules, AFileThatIsNoModuleOrHasNoSuchEntryGivesNothing) {
  QTemporaryDir folder;
  const QString notAModule = folder.filePath(QStringLiteral("libdodoze-ostrel-sound.so"));
  writeFile(notAModule, "not a shared library");
  EXPECT_EQ(client_modules::loadEntry(notAModule, client_modules::kSoundEntry), nullptr);
  EXPECT_EQ(client_modules::loadEntry(folder.filePath(QStringLiteral("missing.so")), client_modules::kSoundEntry),
            nullptr);
  // A shared library without the entry: Qt's core library, loaded in this process already.
  QString qtCore;
  for (const QByteArray& line : readFile(QStringLiteral("/proc/self/maps")).split('\n'))
    if (line.contains("libQt6Core.so")) qtCore = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
  ASSERT_FALSE(qtCore.isEmpty());
  EXPECT_EQ(client_modules::loadEntry(qtCore, client_modules::kSoundEntry), nullptr);
}

// Deferred names count as registered until the first request for one runs their loader, once;
// after it they are what it registered, or nothing when it failed.
TEST(PageFactory, DeferredNamesAreLoadedWithTheFirstRequest) {
  const PageFactory::Makers saved = PageFactory::makers();
  PageFactory::setStandInsAllowed(false);
  for (const bool loads : {true, false}) {
    SCOPED_TRACE(loads ? "the loader registers its names" : "the loader fails");
    PageFactory::setMakers({});
    int runs = 0;
    PageFactory::registerDeferred({QStringLiteral("LaterPage")}, {QStringLiteral("LaterWindow")}, [&] {
      ++runs;
      if (!loads) return false;
      PageFactory::registerPage(QStringLiteral("LaterPage"),
                                [](const PageContext&, const QVariantMap&) { return new QWidget(); });
      PageFactory::registerWindow(QStringLiteral("LaterWindow"), [](QWidget* parent, const QVariantMap&) {
        auto* window = new QDialog(parent);
        window->setObjectName(QStringLiteral("LaterWindow"));
        return window;
      });
      return true;
    });
    EXPECT_TRUE(PageFactory::hasPage(QStringLiteral("LaterPage")));
    EXPECT_TRUE(PageFactory::isWindowAvailable(QStringLiteral("LaterWindow")));
    EXPECT_FALSE(PageFactory::hasPage(QStringLiteral("LaterWindow")));
    EXPECT_EQ(runs, 0);

    std::unique_ptr<QDialog> window(PageFactory::createWindow(QStringLiteral("LaterWindow"), nullptr));
    std::unique_ptr<QWidget> page(PageFactory::createPage(QStringLiteral("LaterPage"), PageContext{}));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(window != nullptr, loads);
    EXPECT_EQ(page != nullptr, loads);
    if (window) {
      EXPECT_EQ(window->objectName(), QStringLiteral("LaterWindow"));
    }
    EXPECT_EQ(PageFactory::hasPage(QStringLiteral("LaterPage")), loads);
    EXPECT_EQ(PageFactory::hasWindow(QStringLiteral("LaterWindow")), loads);
    EXPECT_EQ(PageFactory::makers().deferredWindows.size(), 0);
  }
  PageFactory::setStandInsAllowed(true);
  PageFactory::setMakers(saved);
}

// The program's player is made from the sound module, found below an installed prefix, the
// first time a sound plays: Qt Multimedia is loaded then, not before.
TEST(ClientModules, TheSoundPlayerComesFromItsModuleWithTheFirstSound) {
  QTemporaryDir prefix;
  ASSERT_TRUE(QDir().mkpath(prefix.filePath(QStringLiteral("bin"))));
  ASSERT_TRUE(QDir().mkpath(prefix.filePath(QStringLiteral("libexec/dodoze-ostrel"))));
  const QString installed =
      client_modules::modulePath(prefix.filePath(QStringLiteral("bin")), QString::fromLatin1(client_modules::kSound));
  ASSERT_TRUE(QFile::copy(client_modules::modulePath(QString::fromLatin1(client_modules::kSound)), installed));
  client_modules::useSoundModule(installed);
  EXPECT_FALSE(mapped("libQt6Multimedia"));

  const QString tone = prefix.filePath(QStringLiteral("tone.wav"));
  ASSERT_TRUE(tone_file::write(tone, 150));
  SoundPlayer& player = SoundPlayer::shared();
  EXPECT_STREQ(player.metaObject()->className(), "MediaSoundPlayer");
  EXPECT_TRUE(mapped("libQt6Multimedia"));
  EXPECT_TRUE(mapped(prefix.filePath(QStringLiteral("libexec/dodoze-ostrel")).toLocal8Bit().constData()));
  QSignalSpy finished(&player, &SoundPlayer::finished);
  QSignalSpy failed(&player, &SoundPlayer::failed);
  player.play(tone);
  ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty() || !failed.isEmpty(); }, std::chrono::seconds(20)));
  ASSERT_EQ(finished.size(), 1) << failed.value(0).value(1).toString().toStdString();
  EXPECT_EQ(finished.at(0).at(0).toString(), tone);
  EXPECT_EQ(&SoundPlayer::shared(), &player);
}

}  // namespace
