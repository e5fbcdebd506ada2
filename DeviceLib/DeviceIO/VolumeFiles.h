#pragma once
// File operations on a device volume that never leave it. A volume is outside input: its files
// and folders may be links planted to reach the computer's own files. So every operation starts
// from a descriptor of the volume's root and reaches what lies beneath it with openat2
// (RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS; where the kernel lacks the call, a walk component by
// component with O_NOFOLLOW); files are written under a random temporary name created with
// O_CREAT | O_EXCL | O_NOFOLLOW and renamed within the same folder descriptor; removals and
// listings never follow a link. Paths are checked as text first (resolveVolumePath), so what
// reaches this layer is a clean relative path.

#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>
#include <sys/stat.h>

// An owned file descriptor, closed when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : mFd(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : mFd(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      mFd = other.release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return mFd; }
  bool valid() const { return mFd >= 0; }
  int release() {
    const int fd = mFd;
    mFd = -1;
    return fd;
  }
  // Closes the descriptor; the errno of a failed close, else 0.
  int reset();

 private:
  int mFd = -1;
};

// Fills a newly created file (open for reading and writing); false with `*err` set when it fails.
using FileFiller = std::function<bool(int fd, int* err)>;

// Writes all the bytes, going on after interrupted writes; false with `*err` set when it fails.
bool writeAll(int fd, const char* data, size_t size, int* err);

// Reserves the blocks of a new file, open for writing at its start, that is about to get `size`
// bytes: the file system then gives them in one piece up front instead of a page at a time as
// the bytes come, which made copies of a large file faster both into the page cache and out to
// the disk. The file's size is left alone and grows only with what is written, so a copy cut
// short holds no more than it got (and a FAT volume writes no zeros ahead of the data). Only from
// kReserveBlocksFrom bytes on; where the file system cannot reserve, it allocates as it writes.
inline constexpr quint64 kReserveBlocksFrom = 1024 * 1024;
void reserveBlocks(int fd, quint64 size);

// The temporary name of a file while it is written: ".<name>.<16 hex digits>.part", the name cut
// at 200 bytes on a character's boundary (a name that is UTF-8 stays UTF-8).
QByteArray unfinishedCopyName(const QByteArray& name);
// Whether a file name is such a temporary name: what a copy cut short leaves where it could not
// remove it (its program was killed, its device pulled), holding the blocks reserved for the
// whole file.
bool isUnfinishedCopyName(const QString& name);
bool isUnfinishedCopyName(const QByteArray& name);

// Writes a file under a random temporary name in the folder `dirFd` (created exclusively, never
// through a link), then renames it to `name` within that folder: a link planted under either name
// is replaced, never followed. On failure the temporary file is removed (a failure to remove it is
// logged). Errors are POSIX errors.
bool writeFileAtomicallyIn(int dirFd, const QString& name, const FileFiller& fill, const QString& pathForErrors,
                           Error* error = nullptr);

// The largest device file read whole into memory (descriptions, lists, logs, settings); larger
// ones, like activities and maps, are copied in pieces and never read whole.
inline constexpr qint64 kMaximumDeviceFileReadSize = 64 * 1024 * 1024;

// The bytes of the file open at `fd`, read to its end but never more than `limit`. A larger file,
// or one that is no regular file (a FIFO or a device file would block or never end), is refused
// with an error of "NSCocoaErrorDomain" that names `pathForErrors` (kFileReadTooLargeError,
// kFileReadCorruptFileError); a failed read is its POSIX error. `pulse`, when given, is counted up
// after each piece read.
std::optional<QByteArray> readBoundedFile(int fd, qint64 limit, const QString& pathForErrors, Error* error,
                                          std::atomic<quint64>* pulse = nullptr);
// The same for the file at `path`, opened without blocking (a FIFO answers at once).
std::optional<QByteArray> readBoundedFile(const QString& path, qint64 limit, Error* error,
                                          std::atomic<quint64>* pulse = nullptr);

// Tests: resolve paths by the walk used where the kernel has no openat2.
void volumeFilesUseWalkOnly(bool walkOnly);

// The steps of a file written under a temporary name and of a removal, in order; each can fail.
enum class VolumeStep {
  Create,   // the temporary file
  Write,    // its bytes, once the filler wrote them all (they are then under the temporary name)
  Close,    // the temporary file closed
  Rename,   // the temporary file takes its name
  Discard,  // the temporary file of a write that failed is removed
  Remove,   // a removal of a file or folder
};
// For tests: asked before the system call of each step with the full path it concerns (the
// file's name, not its temporary one); an errno it returns makes that step fail with it, as a
// device that went away mid-copy does. Empty to end.
using VolumeFaultHook = std::function<int(VolumeStep step, const QString& path)>;
void setVolumeFaultHookForTesting(VolumeFaultHook hook);

// Which volume a path showed when it was looked at: the file system (its device number), the
// root folder's inode and the mount it came from, and what the system tells of the file system
// itself. A device's volume is looked at when the device is detected; an unmount takes the volume
// away and leaves its mount point behind as an empty folder of the computer's own disk (or shows
// another volume mounted there), which has another identity, so nothing meant for the device is
// written there.
struct VolumeIdentity {
  quint64 device = 0;
  quint64 inode = 0;
  // The mount's id where the kernel tells it (0: unknown, and not compared): the one it never gives
  // another mount where it has such ids, else the one mount tables name it by (mountTableId).
  quint64 mountId = 0;
  // The file system's own identity, from the udev database for the block device the mount names:
  // its UUID (a FAT volume's serial number) and label, and the serial number of the USB device it
  // is on. Empty where the system knows none (a folder, a memory file system, a line of a mount
  // table of one's own without a udev entry).
  QString fsUuid{};
  QString fsLabel{};
  QString usbSerial{};
  // A volume detection saw at its path that has left it since: no folder is that volume any more.
  bool left = false;

  bool valid() const { return inode != 0; }
  // The same volume: the same file system and folder, from the same mount where both know it.
  bool sameAs(const VolumeIdentity& other) const {
    return valid() && !left && !other.left && device == other.device && inode == other.inode &&
           (mountId == 0 || other.mountId == 0 || mountId == other.mountId);
  }
  // Whether the system names the file system (udev read its UUID).
  bool namedBySystem() const { return !fsUuid.isEmpty(); }
  // The same device, on this mount or a later one (never one that left): a file system the
  // system names is the device's when its UUID, label and USB serial are the same (a device
  // plugged in again keeps them and gets another device number; a copy of its files onto another
  // volume has another UUID or serial); one it names on neither side, when the file system and
  // root folder are the same.
  bool sameDeviceAs(const VolumeIdentity& other) const;
  // The identity for the log: the UUID, label and serial, or the device number and inode.
  QString description() const;
  // What the folder at `path` is now (links followed, as a mount point is reached); nothing when
  // no folder is there.
  static std::optional<VolumeIdentity> ofPath(const QString& path);
  // What the open folder is.
  static std::optional<VolumeIdentity> ofDescriptor(int fd);
};

class VolumeRoot;

// A device's volume as it was detected: its path and the identity it had there. Every file an
// operation reaches on the device is reached from a root opened through it, so a volume that has
// left is never mistaken for the folder left at its path.
struct DetectedVolume {
  QString path;
  VolumeIdentity identity;

  // The volume at `path` as it is now.
  static DetectedVolume at(const QString& path);
  bool isEmpty() const { return path.isEmpty(); }
  // Whether the path still shows the detected volume (without an identity: whether a folder is
  // there).
  bool present() const;
  // The volume's root, opened when the path still shows the detected volume (ENODEV otherwise).
  std::optional<VolumeRoot> open(Error* error = nullptr) const;
};

// The id mount tables (/proc/self/mountinfo) name the mount at the folder by, which the kernel
// gives the next mount once that one is gone; nothing where the kernel does not tell it.
std::optional<quint64> mountTableId(const QString& path);

// The error of a volume that is no longer the one that was detected at its path:
// "NSPOSIXErrorDomain" ENODEV, naming the path.
Error volumeGoneError(const QString& path);

class VolumeRoot {
 public:
  // Opens the volume's root folder. Errors (here and below) are POSIX errors; the error
  // out-parameters may be null.
  static std::optional<VolumeRoot> open(const QString& root, Error* error = nullptr);
  // The same, only when the folder at `root` is still the volume `expected` (a valid identity):
  // otherwise the volume left (ENODEV, volumeGoneError), and nothing is opened.
  static std::optional<VolumeRoot> open(const QString& root, const VolumeIdentity& expected, Error* error = nullptr);

  // The file at `relative`, opened with `flags` (O_RDONLY, ...). Links are followed only while
  // they stay beneath the root.
  std::optional<UniqueFd> openFile(const QString& relative, int flags, Error* error = nullptr) const;
  // The folder at `relative` ("" is the root), made with its missing parents when `create`.
  std::optional<UniqueFd> openFolder(const QString& relative, bool create, Error* error = nullptr) const;
  // The same two with no link followed at any step of the way, not even one that stays beneath
  // the root: a link there is refused (ELOOP, or ENOTDIR for a folder). For a file the program
  // keeps as it is on the device (a database): a link at its name or on the way is never it.
  std::optional<UniqueFd> openFileFollowingNoLink(const QString& relative, int flags, Error* error = nullptr) const;
  std::optional<UniqueFd> openFolderFollowingNoLink(const QString& relative, bool create, Error* error = nullptr) const;
  // Gives the file at `from` the name `to` within the volume (the folders of `to` made), replacing
  // a file or link there; a link at either name is renamed or replaced, never followed, and the
  // folders on the way are reached as openFolderFollowingNoLink reaches them. The name is taken
  // only while the volume is still at its path (else ENODEV).
  bool renameWithin(const QString& from, const QString& to, Error* error = nullptr) const;
  // Writes the file at `relative` through `fill` under a temporary name, making its folders; it
  // takes its name only when the volume is still at its path then (else ENODEV).
  bool writeFile(const QString& relative, const FileFiller& fill, Error* error = nullptr) const;
  // Whether the volume's path still shows the volume this root was opened at: the same file
  // system, folder and mount (false once the volume was unmounted, moved away or mounted again).
  bool stillAtItsPath() const;
  // What the root is.
  const VolumeIdentity& identity() const { return mIdentity; }
  // Removes the file, link or folder (with everything in it) at `relative`; a link is removed,
  // never what it leads to. A missing item is no error.
  bool remove(const QString& relative, Error* error = nullptr) const;
  // Removes the file or link at `relative`; a folder there stays, and is refused with EISDIR. A
  // missing file is no error.
  bool removeFile(const QString& relative, Error* error = nullptr) const;
  // The names of the files (or folders) in the folder at `relative`; recursive listings give
  // paths relative to it and never descend through a link. `pulse`, when given, is counted up
  // after each entry looked at.
  std::optional<QStringList> list(const QString& relative, bool recursive, bool directories, Error* error = nullptr,
                                  std::atomic<quint64>* pulse = nullptr) const;
  // The item's own attributes (a link's, not its target's).
  std::optional<struct stat> linkStatus(const QString& relative, Error* error = nullptr) const;
  // Removes the unfinished copies (isUnfinishedCopyName) in the folder at `relative`, by the very
  // bytes of their names, reached without following a link on the way (a folder that is a link,
  // or lies behind one, is left alone: ELOOP). The names removed; a name that was gone by the time
  // it was removed is not among them.
  std::optional<QStringList> removeUnfinishedCopies(const QString& relative, Error* error = nullptr) const;

  const QString& path() const { return mPath; }
  // The root folder's descriptor (a path-only one), for calls on the volume as a whole.
  int descriptor() const { return mFd.get(); }

 private:
  VolumeRoot(UniqueFd fd, QString path, VolumeIdentity identity)
      : mFd(std::move(fd)), mPath(std::move(path)), mIdentity(identity) {}
  // The relative path in canonical form (links resolved), when it stays under the root: for
  // links written with an absolute target that still points into the volume.
  std::optional<QByteArray> canonicalBeneath(const QByteArray& relative) const;
  // `noLinks`: no link is followed at any step, even one that stays beneath the root.
  int openBeneath(const QByteArray& relative, int flags, mode_t mode, bool noLinks = false) const;
  // The folders of `relative` made where missing, one by one, none entered through a link.
  std::optional<UniqueFd> makeFolders(const QString& relative, Error* error) const;
  // remove() and removeFile().
  bool removeAt(const QString& relative, bool fileOnly, Error* error) const;
  // The parent folder of `relative` and the last component's name.
  std::optional<UniqueFd> openParent(const QString& relative, bool create, QByteArray* name, Error* error) const;

  UniqueFd mFd;
  QString mPath;
  VolumeIdentity mIdentity;
};
