#include "client/Util/SoundPlayer.h"

#include "platform/Log.h"

#include <QMutex>
#include <QTimer>
#include <atomic>

namespace {
std::atomic<SoundPlayer*> gInstalled{nullptr};

struct MakerSlot {
  QMutex mutex;
  SoundPlayer::Maker maker;
};
MakerSlot& makerSlot() {
  static MakerSlot slot;
  return slot;
}

// The player of a program that has none (its module could not be loaded): every sound fails,
// after the call returns, as every outcome of a player is told.
class UnavailableSoundPlayer final : public SoundPlayer {
 public:
  void play(const QString& path) override {
    stop();
    mPath = path;
    QTimer::singleShot(0, this, [this, path] {
      if (mPath != path) return;
      mPath.clear();
      DLOG_WARN("SoundPlayer: cannot play {}: no sound player", path);
      emit failed(path, QStringLiteral("no sound player"));
    });
  }
  void stop() override { mPath.clear(); }
  bool isPlaying() const override { return !mPath.isEmpty(); }

 private:
  QString mPath;
};

SoundPlayer* makeProgramPlayer() {
  SoundPlayer::Maker maker;
  {
    QMutexLocker lock(&makerSlot().mutex);
    maker = makerSlot().maker;
  }
  if (SoundPlayer* player = maker ? maker() : nullptr) return player;
  DLOG_ERROR("SoundPlayer: the program has no sound player; sounds cannot be played");
  return new UnavailableSoundPlayer();
}
}  // namespace

SoundPlayer& SoundPlayer::shared() {
  if (SoundPlayer* installed = gInstalled.load()) return *installed;
  static SoundPlayer* player = makeProgramPlayer();  // lives as long as the program
  return *player;
}

void SoundPlayer::setShared(SoundPlayer* player) { gInstalled.store(player); }

void SoundPlayer::setMaker(Maker maker) {
  QMutexLocker lock(&makerSlot().mutex);
  makerSlot().maker = std::move(maker);
}
