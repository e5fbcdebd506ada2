#pragma once
// Whether the card a marine job writes has stayed in since the job began. The service's workspace
// tells each unmount as it sees it; one at the card's path marks the card as gone for good: a card
// pulled under a job and plugged back in may have been changed or swapped meanwhile, so the job
// ends and writes nothing more to it. The folder's identity alone does not tell a pull where the
// mount table is one of the program's own (the demo's, a test's): the folder stays behind as the
// mount point the user looks at.
//
// The watch is asked often (after each piece a download gets) and answers from memory; the
// unmount is told on the workspace's thread.

#include "DeviceLib/DeviceIO/VolumeFiles.h"
#include "platform/Error.h"
#include "platform/NotificationCenter.h"

#include <QString>
#include <atomic>
#include <memory>

class Workspace;

class CardWatch {
 public:
  // Watches the card at `path` in the workspace (the service's when null; none: the card never
  // leaves).
  explicit CardWatch(const QString& path, std::shared_ptr<Workspace> workspace = nullptr);
  ~CardWatch();
  CardWatch(const CardWatch&) = delete;
  CardWatch& operator=(const CardWatch&) = delete;

  // Whether the workspace told the card's unmount since the watch began.
  bool left() const { return mLeft->load(); }
  // Whether the card is still in: it did not leave, and its path still shows the volume `card` was
  // detected as; false with the error of a card that left otherwise.
  bool stillIn(const DetectedVolume& card, Error* error = nullptr) const;
  // The error of a card that left: the device-not-connected error ("The device was disconnected."),
  // over the POSIX error ENODEV that names its path.
  static Error leftError(const QString& path);

 private:
  QString mPath;
  std::shared_ptr<std::atomic<bool>> mLeft = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<Workspace> mWorkspace;
  platform::NotificationObserver mUnmounted;
};
