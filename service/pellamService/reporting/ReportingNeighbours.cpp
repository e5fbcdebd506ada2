#include "service/pellamService/reporting/ReportingNeighbours.h"

#include "DeviceLib/DeviceErrors.h"
#include "platform/VastelErrors.h"

#include <QFileInfo>
#include <mutex>

std::optional<QStringList> ReportDeviceIO::getInternalFilesMatchingDataTypes(const QList<DeviceDataType>& dataTypes,
                                                                             const ReportDevice& device, Error* error) {
  QStringList matches;
  for (const DeviceDataType& type : dataTypes) {
    const auto names = enumerateStorageLocation(kStorageLocationInternal, device, type.filePath(), false, error);
    if (!names) return std::nullopt;
    for (const QString& name : *names) {
      const QString fileName = QFileInfo(name).fileName();
      if (!fileName.startsWith(type.fileBase(), Qt::CaseInsensitive)) continue;
      if (!type.fileExtension().isEmpty() &&
          !fileName.endsWith(QLatin1Char('.') + type.fileExtension(), Qt::CaseInsensitive))
        continue;
      QString folder = type.filePath();
      if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
      matches << folder + name;
    }
  }
  return matches;
}

namespace {

class NoDevices : public ReportDeviceSource {
 public:
  QList<ReportDevicePtr> getAllDevices() const override { return {}; }
  qint32 antHostStatus() const override { return 0; }
};

class NoDeviceIO : public ReportDeviceIO {
 public:
  static Error notConnected() {
    return Error::errorWithDomain(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorNotConnected,
                                  QStringLiteral("The device is not connected."));
  }
  std::optional<QStringList> enumerateStorageLocation(quint64, const ReportDevice&, const QString&, bool,
                                                      Error* error) override {
    if (error) *error = notConnected();
    return std::nullopt;
  }
  qint64 fileSizeAtStorageLocation(quint64, const ReportDevice&, const QString&, Error* error) override {
    if (error) *error = notConnected();
    return 0;
  }
  std::optional<QByteArray> readFileAtStorageLocation(quint64, const ReportDevice&, const QString&,
                                                      Error* error) override {
    if (error) *error = notConnected();
    return std::nullopt;
  }
  bool deleteFileInternal(const ReportDevice&, const QString&, Error* error) override {
    if (error) *error = notConnected();
    return false;
  }
};

class NoUploadSettings : public UploadSettingsSource {
 public:
  void getConsentedUnitUploadSettings(quint32, bool, Block completionBlock) override {
    completionBlock({}, Error::errorWithDomain(QString::fromLatin1(kVastelErrorDomain), kVastelRequestRefusedError,
                                               QStringLiteral("No upload settings are available.")));
  }
};

struct Environment {
  std::mutex mutex;
  std::shared_ptr<ReportDeviceSource> devices = std::make_shared<NoDevices>();
  std::shared_ptr<ReportDeviceIO> io = std::make_shared<NoDeviceIO>();
  std::shared_ptr<UploadSettingsSource> settings = std::make_shared<NoUploadSettings>();
};

Environment& environment() {
  static Environment e;
  return e;
}

}  // namespace

std::shared_ptr<ReportDeviceSource> ReportingEnvironment::deviceSource() {
  std::lock_guard lock(environment().mutex);
  return environment().devices;
}

std::shared_ptr<ReportDeviceIO> ReportingEnvironment::deviceIO() {
  std::lock_guard lock(environment().mutex);
  return environment().io;
}

std::shared_ptr<UploadSettingsSource> ReportingEnvironment::uploadSettingsSource() {
  std::lock_guard lock(environment().mutex);
  return environment().settings;
}

void ReportingEnvironment::setDeviceSource(std::shared_ptr<ReportDeviceSource> source) {
  std::lock_guard lock(environment().mutex);
  if (source) environment().devices = std::move(source);
}

void ReportingEnvironment::setDeviceIO(std::shared_ptr<ReportDeviceIO> io) {
  std::lock_guard lock(environment().mutex);
  if (io) environment().io = std::move(io);
}

void ReportingEnvironment::setUploadSettingsSource(std::shared_ptr<UploadSettingsSource> source) {
  std::lock_guard lock(environment().mutex);
  if (source) environment().settings = std::move(source);
}
