#pragma once
// Plays sound files: the previews of store items and the sounds of the dog-device pages. One
// sound plays at a time; a new one stops the one before. The file is read as it plays, never
// loaded whole. The program's player goes through Qt Multimedia (MediaSoundPlayer, in a module
// of its own that the program loads when the first sound plays); tests install their own
// (client/tests/support/FakeSoundPlayer.h) so nothing needs a sound device.

#include <QObject>
#include <QString>
#include <functional>

class SoundPlayer : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~SoundPlayer() override = default;

  // The program's player unless another was installed with setShared(): the one the maker
  // makes when it is first asked for. Without a maker, or when it makes none, every sound
  // fails ("no sound player").
  static SoundPlayer& shared();
  // Installs the player every page uses (tests); the caller keeps ownership. Null goes back to
  // the program's player.
  static void setShared(SoundPlayer* player);
  // How the program's player is made (once, the first time shared() needs it); the player
  // lives as long as the program.
  using Maker = std::function<SoundPlayer*()>;
  static void setMaker(Maker maker);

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
