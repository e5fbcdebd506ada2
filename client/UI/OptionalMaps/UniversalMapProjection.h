#pragma once
// The space a My Maps choice takes or frees on each storage volume of a device, before
// anything is written. The projection of one map choice maps every file the choice touches to
// its size change in bytes (positive taken, negative freed, 0 an existing file that stays).
// The composite holds the projections of all rows; a file several rows touch counts once, with
// the largest change any of them causes, so a file one map removes while another keeps it
// frees nothing.

#include "core/updates/universalmap/UniversalMapRecords.h"

#include <QHash>
#include <QList>
#include <QString>
#include <array>

class ClientDevice;

// The volume of a file; the value is also the storage location the service's file calls take.
enum class DestinationVolume : quint8 { Internal = 0, Removable = 1 };

// A row's pending change.
enum class MapAction : quint8 {
  None = 0,
  InstallInternal = 1,
  InstallRemovable = 2,
  UpdateInternal = 3,
  UpdateRemovable = 4,
  UninstallInternal = 5,
  UninstallRemovable = 6,
  MoveToInternal = 7,
  MoveToRemovable = 8,
};

struct FileKey {
  DestinationVolume volume = DestinationVolume::Internal;
  QString path;
  bool operator==(const FileKey&) const = default;
};
size_t qHash(const FileKey& key, size_t seed = 0) noexcept;

using MapProjection = QHash<FileKey, qint64>;

// One signed total per volume, indexed by the volume's value.
using VolumeSizes = std::array<qint64, 2>;

class UniversalMapProjection {
 public:
  static const std::array<DestinationVolume, 2>& volumes();
  // Asks the service, file by file, what exists on the device; a device the service does not
  // know has no files. Entries without a file name are left out.
  static MapProjection Create(const ClientDevice& device, const UniversalMap& map, const MapInstallOption& option,
                              MapAction action);
};

// Whether a signed total takes more than an unsigned free space (by their values: a negative
// total never does, and a total equal to the free space fits).
bool exceedsFreeSpace(qint64 total, quint64 freeSpace);

// The projections of every row, key by key, one entry per row whose projection has the key.
class CompositeProjection {
 public:
  void clear() { mEntries.clear(); }
  void add(const MapProjection& projection);
  // Per volume, the sum over its keys of the largest entry.
  VolumeSizes totals() const;
  // The totals with one row's contribution `current` replaced by `alternative`; `current` must
  // have been added.
  VolumeSizes project(const MapProjection& current, const MapProjection& alternative) const;

 private:
  static VolumeSizes reduce(const QHash<FileKey, QList<qint64>>& entries);
  QHash<FileKey, QList<qint64>> mEntries;
};
