#pragma once
// The program's sound player on Qt Multimedia: one media player on the default sound output.
// It is built into the sound module (client/Modules/SoundModule.cpp), which the program loads
// when the first sound plays, so Qt Multimedia is not loaded at every start.

#include "client/Util/SoundPlayer.h"

class QAudioOutput;
class QMediaPlayer;

class MediaSoundPlayer final : public SoundPlayer {
  Q_OBJECT

 public:
  explicit MediaSoundPlayer(QObject* parent = nullptr);
  ~MediaSoundPlayer() override;

  void play(const QString& path) override;
  void stop() override;
  bool isPlaying() const override;

 private:
  void fail(const QString& reason);

  QMediaPlayer* mPlayer = nullptr;
  QAudioOutput* mOutput = nullptr;
  QString mPath;  // the file of the sound under way; empty when none is
};
