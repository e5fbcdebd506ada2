#pragma once
// A sound player for tests: it records what it was asked to play and plays nothing; the test
// ends the sound under way with finish() or fail(). Installed as the shared player for the life
// of the object.

#include "client/Util/SoundPlayer.h"

#include <QStringList>

class FakeSoundPlayer final : public SoundPlayer {
 public:
  FakeSoundPlayer() { SoundPlayer::setShared(this); }
  ~FakeSoundPlayer() override { SoundPlayer::setShared(nullptr); }

  void play(const QString& path) override {
    if (!mPlaying.isEmpty()) mStopped << mPlaying;
    mPlayed << path;
    mPlaying = path;
  }
  void stop() override {
    if (!mPlaying.isEmpty()) mStopped << mPlaying;
    mPlaying.clear();
  }
  bool isPlaying() const override { return !mPlaying.isEmpty(); }

  // Ends the sound under way as played to its end, or as failed.
  void finish() { emit finished(std::exchange(mPlaying, QString())); }
  void fail(const QString& reason) { emit failed(std::exchange(mPlaying, QString()), reason); }

  // Every file asked for, in order; the ones stopped before their end.
  const QStringList& played() const { return mPlayed; }
  const QStringList& stopped() const { return mStopped; }
  const QString& playing() const { return mPlaying; }

 private:
  QStringList mPlayed;
  QStringList mStopped;
  QString mPlaying;
};
