#pragma once
// Puts one sound into one slot of a dog-training device. It lists the slots first (a listing
// child), rewrites the configuration from that listing with the new sound in its slot (every
// other listed sound, built-in tones too, keeps its entry; no slot is added), and writes the
// configuration and the sound in one transfer (a WriteHuntingFilesOperation child): the user's
// file after the configuration, or a library sound downloaded first and written before it. The
// sound must exist ("VastelErrorDomain" 214) and fit the device's free space and its per-file
// limit (103); a device without sound slots fails at once (213). The result is a
// WriteHuntingAudioResponse under "progress_response". A cancel cancels the children; nothing is
// written before both files are ready.
//
// The children come from the operation factory (never null); they are started and given the device directly,
// never queued, and have no delegate: the user interface sees the write's phases only.

#include "core/hunting/HuntingRecords.h"
#include "service/pellamService/hunting/HuntingAudioFiles.h"
#include "service/pellamService/operations/DeviceFileOperation.h"

class OperationFactory;

class WriteHuntingAudioOperation : public DeviceFileOperation {
 public:
  WriteHuntingAudioOperation(XMLDevicePtr device, DeviceFileServices services, WriteHuntingAudioRequest request,
                             std::shared_ptr<OperationFactory> factory);

  const WriteHuntingAudioRequest& request() const { return mRequest; }
  std::shared_ptr<DeviceOperation> readConfigOperation() const;
  std::shared_ptr<DeviceOperation> writeFilesOperation() const;

  // The configuration after the listing with `entry` in its slot.
  static QList<HuntingAudioEntry> generateUpdatedConfig(const QList<HuntingAudioFile>& listed,
                                                        const HuntingAudioEntry& entry);
  // The per-file limit of the device (0: none).
  static qint64 maxFileSizeForDevice(const XMLDevice& device) { return hunting_audio::maxFileSize(device); }

 protected:
  void onAllowDeviceAccess() override;
  void onCancel() override;
  void work(const XMLDevicePtr& device) override;
  bool mayWait() const override { return true; }
  QString operationClassName() const override { return QStringLiteral("WriteHuntingAudioOperation"); }

 private:
  void listingEnded(qint32 phase, const std::optional<Error>& error);
  void writeEnded(qint32 phase, const std::optional<Error>& error);
  // The sound as a data destination (a file of the computer), or a download destination; none,
  // with the reason when there is one.
  std::optional<DataDestination> soundFromFile(const QString& slotPath, DeviceAgent& agent, Error* error) const;
  std::optional<DownloadDestination> soundFromDownload(const QString& slotPath, DeviceAgent& agent, Error* error) const;
  // False, with 103, when `size` is over the free space or the per-file limit.
  bool fits(quint64 size, DeviceAgent& agent, Error* error) const;

  const WriteHuntingAudioRequest mRequest;
  const std::shared_ptr<OperationFactory> mFactory;
  mutable std::mutex mChildMutex;
  std::shared_ptr<DeviceOperation> mReadConfigOperation;
  std::shared_ptr<DeviceOperation> mWriteFilesOperation;
};
