#pragma once
// Shared pieces of the report tests: devices whose internal storage is a folder, reading zip
// archives back, crash file texts, and running work off the main thread while the main thread
// serves the requests it starts.

#include "service/pellamService/reporting/ReportingNeighbours.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <functional>
#include <mutex>

namespace reporttest {

// A device whose internal storage is a folder of the test.
class FolderDevice : public ReportDevice {
 public:
  FolderDevice(quint32 unitId, QString model, QString root, bool connected = true, qint32 mountType = 0)
      : mUnitId(unitId),
        mModel(std::move(model)),
        mRoot(std::move(root)),
        mConnected(connected),
        mMountType(mountType) {}
  quint32 unitID() const override { return mUnitId; }
  QString model() const override { return mModel; }
  bool isMountPointConnected() const override { return mConnected; }
  qint32 mountType() const override { return mMountType; }
  DataTypesByName nameToDataTypes() const override { return dataTypes; }
  const QString& root() const { return mRoot; }

  DataTypesByName dataTypes;

 private:
  quint32 mUnitId;
  QString mModel;
  QString mRoot;
  bool mConnected;
  qint32 mMountType;
};

// The device I/O facade over FolderDevice folders.
class FolderDeviceIO : public ReportDeviceIO {
 public:
  std::optional<QStringList> enumerateStorageLocation(quint64 location, const ReportDevice& device, const QString& path,
                                                      bool recursive, Error* error) override;
  qint64 fileSizeAtStorageLocation(quint64 location, const ReportDevice& device, const QString& path,
                                   Error* error) override;
  std::optional<QByteArray> readFileAtStorageLocation(quint64 location, const ReportDevice& device, const QString& path,
                                                      Error* error) override;
  bool deleteFileInternal(const ReportDevice& device, const QString& path, Error* error) override;
  QStringList reads() const;

 private:
  mutable std::mutex mMutex;
  QStringList mReads;
};

class FixedDevices : public ReportDeviceSource {
 public:
  QList<ReportDevicePtr> devices;
  qint32 antStatus = 0;
  QList<ReportDevicePtr> getAllDevices() const override { return devices; }
  qint32 antHostStatus() const override { return antStatus; }
};

// Entry name to bytes; empty when the archive does not open.
QMap<QString, QByteArray> readZip(const QString& path);
QMap<QString, QByteArray> readZipData(const QByteArray& data);

// A crash file in the shape the reports read.
QByteArray crashText(const QString& version, const QString& information, const QStringList& frames);

// Sets a file's modification time.
bool setModificationTime(const QString& path, const QDateTime& time);

// Runs `work` on its own thread and the event loop until it returned.
bool runOffMain(const std::function<void()>& work, std::chrono::milliseconds timeout = std::chrono::seconds(90));

}  // namespace reporttest
