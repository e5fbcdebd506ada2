#pragma once
// A mount table of the test process's own: a private mount namespace, entered once, where a test
// mounts a file system of a fixed size as a device's volume, or lays a folder of its own over a
// system folder. The test and the programs it starts from then on see these mounts; nothing else
// on the machine does, and they go at the latest with the last of those processes (the object
// unmounts them before that).
//
// Root enters such a namespace directly; another user through a user namespace of its own where
// the system allows that (the process must then still run one thread). Where neither works,
// enter() says why, and the test skips.

#include <QString>
#include <QStringList>

namespace ostrel::test {

class PrivateMounts {
 public:
  // Enters the namespace, once for the process. Only the calling thread and the programs it
  // starts afterwards are in it: call it from the test's main thread. False with the reason.
  static bool enter(QString& reason);

  PrivateMounts() = default;
  ~PrivateMounts();
  PrivateMounts(const PrivateMounts&) = delete;
  PrivateMounts& operator=(const PrivateMounts&) = delete;

  // A memory file system of `bytes` (whole pages) on the folder, made as needed; it reports
  // exactly that size, and its free space changes only with what is written to it.
  bool mountVolume(const QString& folder, qint64 bytes, QString& reason);
  // The folder `from` laid over the folder `onto`, which shows what `from` holds while it stays.
  bool bind(const QString& from, const QString& onto, QString& reason);
  // Unmounts what this object mounted, the last first.
  void unmountAll();

 private:
  QStringList mMounted;
};

}  // namespace ostrel::test
