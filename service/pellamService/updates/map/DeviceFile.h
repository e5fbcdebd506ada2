#pragma once
// One file on a device as the map planners name it: its path from the root of its storage and
// the storage (1 internal storage, any other value the SD card). Two are equal when their
// storages are and their paths match without regard to case; the hash agrees. The map update
// removals produce them; the free-space ledger counts them; the planners delete them.

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "DeviceLib/DeviceIO/TransferObject.h"

#include <QHash>
#include <QList>
#include <QString>

class XMLDevice;

class DeviceFile {
 public:
  DeviceFile(QString path, quint64 location) : mPath(std::move(path)), mLocation(location) {}

  const QString& path() const { return mPath; }
  quint64 location() const { return mLocation; }
  bool isInternal() const { return mLocation == kStorageLocationInternal; }
  // "(Internal) : <path>" or "(SD) : <path>"
  QString description() const;

  friend bool operator==(const DeviceFile& a, const DeviceFile& b) {
    return a.mLocation == b.mLocation && a.mPath.compare(b.mPath, Qt::CaseInsensitive) == 0;
  }

 private:
  QString mPath;
  quint64 mLocation;
};

size_t qHash(const DeviceFile& file, size_t seed = 0);

// Device files in the order they were found, each once (equal files are one).
class DeviceFileSet {
 public:
  // False when an equal file is there already.
  bool insert(const DeviceFile& file);
  bool insert(const std::optional<DeviceFile>& file) { return file && insert(*file); }
  bool contains(const DeviceFile& file) const { return mFiles.contains(file); }
  const QList<DeviceFile>& files() const { return mFiles; }
  qsizetype size() const { return mFiles.size(); }
  bool isEmpty() const { return mFiles.isEmpty(); }
  QList<DeviceFile>::const_iterator begin() const { return mFiles.cbegin(); }
  QList<DeviceFile>::const_iterator end() const { return mFiles.cend(); }
  // Replaces each file for which `change` gives another, keeping the place of the first of
  // equal results.
  void transform(const std::function<DeviceFile(const DeviceFile&)>& change);

 private:
  QList<DeviceFile> mFiles;
};

// The agent through which a planner asks the device: the source's agent of the device's mount
// point; a null source is the shared device I/O facade.
DeviceAgentPtr deviceAgentFor(const DeviceAgentSource& io, const XMLDevice& device);
