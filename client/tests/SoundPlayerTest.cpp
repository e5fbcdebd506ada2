// The program's sound player on Qt Multimedia, without a sound device: a sound that plays to its
// end, a file that is not there and one that holds no sound, and a new sound stopping the one
// before; and the player of a program that has none.

#include "client/Util/MediaSoundPlayer.h"
#include "client/tests/support/ToneFile.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;

namespace {

void writeTone(const QString& path, int milliseconds) { ASSERT_TRUE(tone_file::write(path, milliseconds)); }

TEST(SoundPlayer, PlaysAToneToItsEnd) {
  QTemporaryDir folder;
  const QString tone = folder.filePath(QStringLiteral("tone.wav"));
  writeTone(tone, 150);
  MediaSoundPlayer player;
  QSignalSpy finished(&player, &SoundPlayer::finished);
  QSignalSpy failed(&player, &SoundPlayer::failed);
  player.play(tone);
  EXPECT_TRUE(player.isPlaying());
  ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty() || !failed.isEmpty(); }, std::chrono::seconds(20)));
  ASSERT_EQ(finished.size(), 1) << failed.value(0).value(1).toString().toStdString();
  EXPECT_EQ(finished.at(0).at(0).toString(), tone);
  EXPECT_FALSE(player.isPlaying());
}

TEST(SoundPlayer, FilesThatCannotBePlayedFail) {
  QTemporaryDir folder;
  const QString missing = folder.filePath(QStringLiteral("missing.wav"));
  const QString noise = folder.filePath(QStringLiteral("noise.wav"));
  QFile file(noise);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(4000, '\x5a'));
  file.close();
  for (const QString& path : {missing, noise}) {
    MediaSoundPlayer player;
    QSignalSpy finished(&player, &SoundPlayer::finished);
    QSignalSpy failed(&player, &SoundPlayer::failed);
    player.play(path);
    ASSERT_TRUE(waitUntil([&] { return !failed.isEmpty(); }, std::chrono::seconds(20))) << path.toStdString();
    EXPECT_EQ(failed.at(0).at(0).toString(), path);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_FALSE(player.isPlaying());
  }
}

TEST(SoundPlayer, ANewSoundStopsTheOneBefore) {
  QTemporaryDir folder;
  const QString longTone = folder.filePath(QStringLiteral("long.wav"));
  const QString shortTone = folder.filePath(QStringLiteral("short.wav"));
  writeTone(longTone, 3000);
  writeTone(shortTone, 100);
  MediaSoundPlayer player;
  QSignalSpy finished(&player, &SoundPlayer::finished);
  QSignalSpy failed(&player, &SoundPlayer::failed);
  player.play(longTone);
  player.play(shortTone);
  ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty() || !failed.isEmpty(); }, std::chrono::seconds(20)));
  ASSERT_EQ(finished.size(), 1);
  EXPECT_EQ(finished.at(0).at(0).toString(), shortTone);  // the long one never reports
  player.play(longTone);
  player.stop();
  EXPECT_FALSE(player.isPlaying());
}

// A program whose player could not be made (no maker, or its module missing) plays nothing: every
// sound fails, after the call, and a new one replaces the one before.
TEST(SoundPlayer, WithoutAPlayerEverySoundFails) {
  QTemporaryDir folder;
  const QString tone = folder.filePath(QStringLiteral("tone.wav"));
  writeTone(tone, 100);
  SoundPlayer& player = SoundPlayer::shared();
  QSignalSpy finished(&player, &SoundPlayer::finished);
  QSignalSpy failed(&player, &SoundPlayer::failed);
  player.play(folder.filePath(QStringLiteral("first.wav")));
  player.play(tone);
  EXPECT_TRUE(player.isPlaying());
  EXPECT_TRUE(failed.isEmpty());
  ASSERT_TRUE(waitUntil([&] { return !failed.isEmpty(); }));
  ASSERT_EQ(failed.size(), 1);
  EXPECT_EQ(failed.at(0).at(0).toString(), tone);
  EXPECT_EQ(failed.at(0).at(1).toString(), QStringLiteral("no sound player"));
  EXPECT_TRUE(finished.isEmpty());
  EXPECT_FALSE(player.isPlaying());
}

}  // namespace
