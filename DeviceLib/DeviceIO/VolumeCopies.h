#pragma once
// Files that pass whole between the computer and a device's volume, for the code that works on
// them on the computer: a computer file copied onto the volume through its root; a small file of
// the volume worked on as a copy on the computer (a database, which its library opens by path);
// and a folder of the volume held open for a library that writes its files by path. Nothing here
// follows a link on the volume to reach a file the program keeps there, and nothing reaches the
// folder a volume left behind at its path.

#include "DeviceLib/DeviceIO/VolumeFiles.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Copies the computer file at `source` onto the volume at `relative`, whole or not at all: under a
// temporary name beneath the root (its folders made), flushed, then renamed within the volume
// (VolumeRoot::writeFile: a link at the name is replaced, never followed). `cancelled`, when given,
// is asked between pieces; once it answers true the copy stops with ECANCELED and nothing takes
// the name. Errors are POSIX errors naming the file they concern.
bool copyComputerFileOnto(const VolumeRoot& volume, const QString& source, const QString& relative,
                          Error* error = nullptr, const std::function<bool()>& cancelled = {});

// The lower-case hex MD5 of the regular file at `relative` on the volume, reached from its root;
// nothing, with the error, when it cannot be read or is no regular file.
std::optional<QString> md5OfVolumeFile(const VolumeRoot& volume, const QString& relative, Error* error = nullptr);

// A small file of a device's volume worked on as a copy on the computer. The volume's file is read
// from the volume's root with no link followed at any step (VolumeRoot::openFileFollowingNoLink);
// a link at its name, or anything but a regular file there, is not the file: the file counts as
// missing, and the first write back puts a file in its place. The copy goes back whole, under a
// temporary name renamed onto the file's name within its folder, so the volume holds the old file
// or the new one and never a file in between. Companions (the same name with a suffix, as a
// database's "-journal" and "-wal") are copied beside it where they are regular files, so their
// library finds them as it left them, and go from the volume as the copy takes the file's name:
// whatever they held is in the copy then. The copies on the computer go with the object.
class StagedVolumeFile {
 public:
  // The file at `relative` on the volume, copied into `computerFolder` (made as needed, and
  // removed with the object once it is empty). A volume no longer at its path (ENODEV), a file
  // larger than `limit` ("NSCocoaErrorDomain" kFileReadTooLargeError) or one that cannot be read
  // is refused; a missing file is none.
  static std::optional<StagedVolumeFile> stage(const DetectedVolume& volume, const QString& relative,
                                               const QString& computerFolder, qint64 limit,
                                               const QStringList& companionSuffixes, Error* error = nullptr);
  ~StagedVolumeFile();
  StagedVolumeFile(StagedVolumeFile&& other) noexcept;
  StagedVolumeFile& operator=(StagedVolumeFile&& other) = delete;
  StagedVolumeFile(const StagedVolumeFile&) = delete;
  StagedVolumeFile& operator=(const StagedVolumeFile&) = delete;

  // The copy on the computer; no file there when the volume held none.
  const QString& computerPath() const { return mComputerPath; }
  // Whether the volume held the file when it was staged.
  bool wasOnVolume() const { return mWasOnVolume; }
  // The copy written back onto the volume (the folders of its name made, none reached through a
  // link); ENODEV once the volume left its path. Errors are POSIX errors.
  bool writeBack(Error* error = nullptr) const;

 private:
  StagedVolumeFile(DetectedVolume volume, QString relative, QString computerFolder, QString computerPath,
                   QStringList companionSuffixes)
      : mVolume(std::move(volume)),
        mRelative(std::move(relative)),
        mComputerFolder(std::move(computerFolder)),
        mComputerPath(std::move(computerPath)),
        mCompanionSuffixes(std::move(companionSuffixes)) {}

  DetectedVolume mVolume;
  QString mRelative;
  QString mComputerFolder;
  QString mComputerPath;
  QStringList mCompanionSuffixes;
  bool mWasOnVolume = false;
  bool mOwnsCopies = true;
};

// A folder of the volume held open (made as needed, reached with no link followed), for a library
// that writes its files by path: pathOf(name) is "/proc/self/fd/<descriptor>/<name>", which the
// kernel resolves from the open folder itself. The folder's way on the volume is never looked up
// again, so a link planted on it leads nowhere else, and once the volume has left its path the
// files go with it, never into the folder it left behind.
class HeldVolumeFolder {
 public:
  static std::optional<HeldVolumeFolder> hold(const VolumeRoot& volume, const QString& relative,
                                              Error* error = nullptr);
  QString pathOf(const QString& name) const;

 private:
  explicit HeldVolumeFolder(UniqueFd fd) : mFd(std::move(fd)) {}
  UniqueFd mFd;
};
