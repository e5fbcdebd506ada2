#include "core/hunting/HuntingRecords.h"

WriteHuntingAudioRequest::WriteHuntingAudioRequest(quint32 unitID, QString identifier, QString friendlyName,
                                                   qint32 slotNumber, QList<FirmwareUpdate> software)
    : mUnitID(unitID),
      mIdentifier(std::move(identifier)),
      mFriendlyName(std::move(friendlyName)),
      mSlotNumber(slotNumber),
      mSoftware(std::move(software)) {}

WriteHuntingAudioRequest WriteHuntingAudioRequest::withSourcePath(QString identifier, QString friendlyName,
                                                                  QString sourcePath, qint32 slotNumber,
                                                                  QList<FirmwareUpdate> software, quint32 unitID) {
  WriteHuntingAudioRequest out(unitID, std::move(identifier), std::move(friendlyName), slotNumber, std::move(software));
  out.mSourcePath = std::move(sourcePath);
  return out;
}

WriteHuntingAudioRequest WriteHuntingAudioRequest::withDownload(QString identifier, QString friendlyName,
                                                                FirmwareUpdate download, qint32 slotNumber,
                                                                QList<FirmwareUpdate> software, quint32 unitID) {
  WriteHuntingAudioRequest out(unitID, std::move(identifier), std::move(friendlyName), slotNumber, std::move(software));
  out.mSourceDownload = std::move(download);
  return out;
}

std::optional<Downloadable> WriteHuntingAudioRequest::downloadable() const {
  if (!mSourceDownload) return std::nullopt;
  return Downloadable{mSourceDownload->downloadID(), mSourceDownload->URL().value_or(QUrl()), mSourceDownload->MD5(),
                      mSourceDownload->size()};
}
