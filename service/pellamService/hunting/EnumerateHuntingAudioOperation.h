#pragma once
// Lists the three sound slots of a dog-training device (HuntingAudioFiles.h) with what plays in
// each, as an EnumerateHuntingAudioResponse under "progress_response": first the sounds the
// configuration names whose slot files exist (in the file's order, with its identifiers and
// names), then every slot of 1 to 3 not among them: its file with the slot number as identifier
// and, while the configuration could be read, the name of the device's shipped sound at that
// path (`software`: the sound updates known for the device), else the file's name; a slot
// without a file is the built-in tone ("TONE"). A configuration that cannot be read falls back
// to the files. A device without sound slots fails with "VastelErrorDomain" 213.

#include "core/hunting/HuntingRecords.h"
#include "core/updates/FirmwareUpdate.h"
#include "service/pellamService/operations/DeviceFileOperation.h"

class EnumerateHuntingAudioOperation : public DeviceFileOperation {
 public:
  EnumerateHuntingAudioOperation(XMLDevicePtr device, DeviceFileServices services, QList<FirmwareUpdate> software);

  const QList<FirmwareUpdate>& software() const { return mSoftware; }
  const QString& defaultTonePath() const { return mDefaultTonePath; }

  // What plays in one slot that the configuration did not name.
  HuntingAudioFile audioFileForSlot(qint32 slot, const XMLDevice& device, const DeviceDataType& type,
                                    DeviceAgent& agent, bool resolveFriendlyName) const;
  // The configured sounds whose files exist; nothing, with the reason, when the configuration
  // cannot be read; none when there is no configuration.
  static std::optional<QList<HuntingAudioFile>> parseAudioFilesAtPath(const QString& path, const XMLDevice& device,
                                                                      const DeviceDataType& type, DeviceAgent& agent,
                                                                      Error* error);

 protected:
  void work(const XMLDevicePtr& device) override;
  QString operationClassName() const override { return QStringLiteral("EnumerateHuntingAudioOperation"); }

 private:
  const QList<FirmwareUpdate> mSoftware;
  const QString mDefaultTonePath;
};
