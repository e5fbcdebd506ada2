#pragma once
// How fast things went before, so the next time estimate starts from real numbers: the
// download rate from the web services and the map-image build rate of this computer (kept in
// the user defaults), and each device's transfer rates (kept in its record by the device
// manager). All rates are in KB per second.

#include "DeviceFoundation/MediaItems.h"
#include "DeviceLib/DeviceIO/TransferObject.h"  // kStorageLocationInternal
#include "service/pellamService/devices/TransferRates.h"

#include <QString>
#include <atomic>

namespace platform {
class UserDefaults;
}

inline const QString kProgressMetricDownloadRateKey = QStringLiteral("progress_metric_download_rate");
inline const QString kProgressMetricBuildRateKey = QStringLiteral("progress_metric_build_rate");

class ProgressMetrics {
 public:
  static constexpr double kMinimumDownloadRateKB = 7000.0;
  static constexpr double kDefaultBuildRateKB = 30000.0;
  static constexpr double kMinimumInstallRateKB = transfer_rates::kMinimumInstallRateKB;
  static constexpr double kDefaultMediaTransferRateKB = transfer_rates::kDefaultMediaTransferRateKB;

  // The one instance of the service, over its standard user defaults.
  static ProgressMetrics& sharedMetrics();
  // Metrics over the given defaults (the stored rates are read now).
  explicit ProgressMetrics(platform::UserDefaults& defaults);
  ProgressMetrics(const ProgressMetrics&) = delete;
  ProgressMetrics& operator=(const ProgressMetrics&) = delete;

  // The stored download rate, never less than 7000.
  double downloadRateKB() const;
  // Stores the rate as given.
  void setDownloadRateKB(double rate);
  // The stored build rate, or 30000 when none was measured.
  double buildRateKB() const;
  void setBuildRateKB(double rate);

  bool hasInstallRateForDevice(quint32 unitID) const;
  bool hasMediaInstallRateForDevice(quint32 unitID) const;
  // Internal storage: the device's measured rate, else the default of its mount type; any
  // other location: the measured media rate, else 5000.
  double installRateKBForDevice(quint32 unitID, qint32 location) const;
  static double defaultTransferRateKBForMountType(qint32 mountType) {
    return transfer_rates::defaultForMountType(mountType);
  }
  static double defaultMediaTransferRateKB() { return kDefaultMediaTransferRateKB; }

  // Internal storage, raised to at least 1500.
  void setInstallRateKB(double rate, quint32 unitID);
  // Media storage: raised to at least 5000; internal storage: at least 1500; others: nothing.
  void setInstallRateKB(double rate, quint32 unitID, qint32 location);

 private:
  platform::UserDefaults& mDefaults;
  std::atomic<double> mDownloadRateKB;
  std::atomic<double> mBuildRateKB;
};
