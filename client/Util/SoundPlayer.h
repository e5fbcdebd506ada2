#pragma once
// Plays sound files: the previews of store items and the sounds of the dog-device pages. One
// sound plays at a time; a new one stops the one before. The file is read as it plays, never
// loaded whole. The program's player goes through Qt Multimedia; tests install their own
// (client/tests/support/FakeSoundPlayer.h) so nothing needs a sound device.

#include <QObject>
#include <QString>

class SoundPlayer : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~SoundPlayer() override = default;

  // The program's player: Qt Multimedia's unless another was installed with setShared().
  static SoundPlayer& shared();
  // Installs the player every page uses (tests); the caller keeps ownership. Null goes back to
  // the program's player.
  static void setShared(SoundPlayer* player);

  // Starts the file once from its beginning; a sound already playing stops first. The outcome
  // comes as finished() or failed(), later, on this thread.
  virtual void play(const QString& path) = 0;
  // Stops the sound playing, if any (neither finished() nor failed() follows).
  virtual void stop() = 0;
  virtual bool isPlaying() const = 0;

 signals:
  // The sound of `path` played to its end.
  void finished(const QString& path);
  // It could not be played: no such file, a format without a decoder, no sound output.
  void failed(const QString& path, const QString& reason);
};

class QAudioOutput;
class QMediaPlayer;

// The player on Qt Multimedia: one media player on the default sound output.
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
