#pragma once
// Reading the zip archives of chart packages and marine software (minizip's unzip API): the
// entries in archive order with their sizes, and the extraction of one entry or of all of them
// below a folder, CRC-32 checked.
//
// An entry lands only inside its folder: names are taken with "\" as "/", and a name that is
// absolute or holds "..", an entry that is a link, or a place whose way passes through a link is
// refused (safeTarget). extractAll checks every entry before it writes a byte. A file is written
// beside its place and renamed onto it once its CRC matched, so a failed entry leaves the old
// file (or nothing) there.

#include "DeviceLib/DeviceIO/VolumeFiles.h"
#include "platform/Error.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class ChartArchive {
 public:
  struct Entry {
    QString name;  // as stored, "\" turned into "/"
    quint64 uncompressedSize = 0;
    bool isLink = false;
    bool isFolder = false;
  };

  // The archive, its entries listed; none when it cannot be opened or listed.
  static std::unique_ptr<ChartArchive> open(const QString& path, Error* error = nullptr);
  ~ChartArchive();
  ChartArchive(const ChartArchive&) = delete;
  ChartArchive& operator=(const ChartArchive&) = delete;

  const QList<Entry>& entries() const { return mEntries; }

  // The place of an entry name below `folder`; empty when the name or the way there is unsafe.
  static QString safeTarget(const QString& folder, const QString& name);
  // True when every entry is a safe file or folder below `folder` (the first refused one named in
  // the error otherwise).
  bool checkEntries(const QString& folder, Error* error = nullptr) const;

  // From now on entries land on this volume only (a card as it was detected): each is reached
  // from the volume's root, one folder at a time without following a link, and once the volume has
  // left its path nothing more is written (the error of a device that was disconnected). A target
  // outside the volume is refused. `stillIn`, when given, is asked too, before each entry and once
  // its bytes are written: once it says no, nothing more is written or named (the card's watch of
  // its job).
  void writeOnto(DetectedVolume volume, std::function<bool()> stillIn = {}) {
    mVolume = std::move(volume);
    mStillIn = std::move(stillIn);
  }

  // Extracts entry `index` to `target` (its folders made), reading 16 KiB at a time.
  bool extract(qsizetype index, const QString& target, Error* error = nullptr);
  // Extracts every entry below `folder`, replacing files, after checking all of them; `progress`
  // gets the fraction of bytes done after each entry.
  bool extractAll(const QString& folder, const std::function<void(double)>& progress, Error* error = nullptr);

 private:
  struct Handle;
  explicit ChartArchive(std::unique_ptr<Handle> handle);
  // extract() onto mVolume.
  bool extractOntoVolume(qsizetype index, const QString& target, Error* error);

  std::unique_ptr<Handle> mHandle;
  QList<Entry> mEntries;
  DetectedVolume mVolume;
  std::function<bool()> mStillIn;
};
