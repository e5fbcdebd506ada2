// The program's sound player on Qt Multimedia, without a sound device: a sound that plays to its
// end, a file that is not there and one that holds no sound, and a new sound stopping the one
// before.

#include "client/Util/SoundPlayer.h"
#include "tests/support/TestEnv.h"

#include <QDataStream>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;

namespace {

// A mono 16-bit WAV file of `milliseconds` of a quiet tone.
void writeTone(const QString& path, int milliseconds) {
  constexpr quint32 kRate = 8000;
  const quint32 samples = kRate * quint32(milliseconds) / 1000;
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  QDataStream out(&file);
  out.setByteOrder(QDataStream::LittleEndian);
  out.writeRawData("RIFF", 4);
  out << quint32(36 + samples * 2);
  out.writeRawData("WAVEfmt ", 8);
  out << quint32(16) << quint16(1) << quint16(1) << kRate << quint32(kRate * 2) << quint16(2) << quint16(16);
  out.writeRawData("data", 4);
  out << quint32(samples * 2);
  for (quint32 i = 0; i < samples; ++i) out << qint16((i / 8) % 2 ? 600 : -600);
}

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

}  // namespace
