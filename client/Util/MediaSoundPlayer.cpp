#include "client/Util/MediaSoundPlayer.h"

#include "platform/Log.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

MediaSoundPlayer::MediaSoundPlayer(QObject* parent)
    : SoundPlayer(parent), mPlayer(new QMediaPlayer(this)), mOutput(new QAudioOutput(this)) {
  mPlayer->setAudioOutput(mOutput);
  connect(mPlayer, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
    if (mPath.isEmpty()) return;
    if (status == QMediaPlayer::EndOfMedia) {
      const QString path = std::exchange(mPath, QString());
      emit finished(path);
    } else if (status == QMediaPlayer::InvalidMedia) {
      fail(mPlayer->errorString().isEmpty() ? QStringLiteral("the file holds no sound that can be played")
                                            : mPlayer->errorString());
    }
  });
  connect(mPlayer, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& reason) {
    if (!mPath.isEmpty()) fail(reason);
  });
}

MediaSoundPlayer::~MediaSoundPlayer() = default;

void MediaSoundPlayer::play(const QString& path) {
  stop();
  mPath = path;
  const QFileInfo file(path);
  if (!file.isFile() || !file.isReadable()) {
    // Told after the call returns, as every other outcome is.
    QTimer::singleShot(0, this, [this, path] {
      if (mPath == path) fail(QStringLiteral("no readable file"));
    });
    return;
  }
  mPlayer->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
  mPlayer->play();
}

void MediaSoundPlayer::stop() {
  mPath.clear();
  mPlayer->stop();
  mPlayer->setSource(QUrl());
}

bool MediaSoundPlayer::isPlaying() const { return !mPath.isEmpty(); }

void MediaSoundPlayer::fail(const QString& reason) {
  const QString path = std::exchange(mPath, QString());
  mPlayer->stop();
  DLOG_WARN("SoundPlayer: cannot play {}: {}", path, reason);
  emit failed(path, reason);
}
