#pragma once
// What a device volume (or a card, or an MTP device's storage folder) holds, taken whole before and
// after an operation, and the cut of an operation's writes onto it.
//
// - VolumeTree: every path below a folder with its kind, size and MD5 (a link by its target, never
//   followed); `changedPaths` lists what differs between two trees.
// - VolumeCut: counts the steps of every write onto a volume, through the device I/O facade's writer
//   (DeviceLib/DeviceIO/VolumeFiles.h) and the whole-file writer (platform/WholeFile.h); at the
//   chosen step the device goes away: that step and every later one fails with EIO, so whatever the
//   writer had made stays as the device got it, and `gone` runs once (it takes the volume from its
//   path, unplugs the device).
//
//   VolumeCut cut(volume, 3, [&] { ... the device goes ... });
//   run();
//   EXPECT_TRUE(cut.happened());

#include <QMap>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>

namespace devicefiles {

struct TreeEntry {
  enum class Kind { File, Folder, Link };
  Kind kind = Kind::File;
  qint64 size = 0;
  QByteArray md5;  // files: their digest; links: their target
  bool operator==(const TreeEntry& other) const = default;
};

using VolumeTree = QMap<QString, TreeEntry>;

// The tree below `root`, by paths relative to it.
VolumeTree treeOf(const QString& root);
// The paths added, removed or changed from `before` to `after`, in order.
QStringList changedPaths(const VolumeTree& before, const VolumeTree& after);
// A line per path: "<path> <size> <md5>" (md5sum's view of the tree, for failure messages).
QString describe(const VolumeTree& tree, const QStringList& paths);

// Whether the path is one a writer leaves while it writes: the device writer's
// ".<name>.<16 hex digits>.part" or the whole-file writer's ".<name>.XXXXXX.tmp".
bool isUnfinishedWrite(const QString& path);

// Whether a path matches one of the patterns: a path ("map/gmapprom.img"; "*" and "?" stand for any
// characters but "/"), a folder and all below it ("Dodoze/Charts/"), or everything ("**"). A folder
// path matches too when a pattern lies below it (the folders a new file needs).
bool isNamed(const QString& path, const QStringList& patterns);

class VolumeCut {
 public:
  // No cut at `at` 0: the steps are only counted. At the cut, `gone` runs; when `failsAfter`, that
  // step and every later one fail (EIO), as writes to a device that stopped answering do; when not,
  // they go on as the system lets them (a volume that left: what reaches it is the product's to see).
  VolumeCut(QString volume, int at, std::function<void()> gone = {}, bool failsAfter = true);
  ~VolumeCut();
  VolumeCut(const VolumeCut&) = delete;
  VolumeCut& operator=(const VolumeCut&) = delete;

  // A step of a write of another kind (an MTP object sent, a removal there): 0 to go on, else the
  // errno it fails with.
  int step(const QString& path);
  int steps() const { return mSteps.load(); }
  bool happened() const { return mHappened.load(); }

 private:
  int failure(const QString& path, bool counts);

  const QString mVolume;
  const int mAt;
  const std::function<void()> mGone;
  const bool mFailsAfter;
  std::atomic<int> mSteps{0};
  std::atomic<bool> mHappened{false};
  std::mutex mMutex;
};

}  // namespace devicefiles
