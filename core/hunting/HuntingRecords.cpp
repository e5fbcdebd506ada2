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

bool operator==(const CodedDataDestination& a, const CodedDataDestination& b) {
  const DataDestination& x = a.mValue;
  const DataDestination& y = b.mValue;
  return x.sourcePath == y.sourcePath && x.data == y.data && x.volume == y.volume &&
         x.destinationPath == y.destinationPath;
}

bool operator==(const CodedDownloadDestination& a, const CodedDownloadDestination& b) {
  const DownloadDestination& x = a.mValue;
  const DownloadDestination& y = b.mValue;
  return x.downloadable.downloadID == y.downloadable.downloadID && x.downloadable.URL == y.downloadable.URL &&
         x.downloadable.MD5 == y.downloadable.MD5 && x.downloadable.size == y.downloadable.size &&
         x.volume == y.volume && x.destinationPath == y.destinationPath;
}

void CodedDownloadDestination::encodeWithCoder(Coder& coder) const {
  coder.encodeString(mValue.downloadable.downloadID);
  coder.encodeURL(mValue.downloadable.URL);
  coder.encodeString(mValue.downloadable.MD5);
  coder.encodeUint64(mValue.downloadable.size);
  coder.encodeUint64(mValue.volume);
  coder.encodeString(mValue.destinationPath);
}

CodedDownloadDestination CodedDownloadDestination::initWithCoder(Decoder& decoder) {
  DownloadDestination value;
  value.downloadable.downloadID = decoder.decodeString();
  value.downloadable.URL = decoder.decodeURL();
  value.downloadable.MD5 = decoder.decodeString();
  value.downloadable.size = decoder.decodeUint64();
  value.volume = decoder.decodeUint64();
  value.destinationPath = decoder.decodeString();
  return CodedDownloadDestination(std::move(value));
}

namespace {

template <typename Value, typename Coded>
QList<Value> valuesOf(const QList<Coded>& coded) {
  QList<Value> out;
  out.reserve(coded.size());
  for (const Coded& c : coded) out.append(c.value());
  return out;
}

template <typename Coded, typename Value>
QList<Coded> codedOf(const QList<Value>& values) {
  QList<Coded> out;
  out.reserve(values.size());
  for (const Value& v : values) out.append(Coded(v));
  return out;
}

}  // namespace

QList<DataDestination> WriteHuntingFilesRequest::dataDestinations() const {
  return valuesOf<DataDestination>(mDataDestinations);
}

void WriteHuntingFilesRequest::setDataDestinations(const QList<DataDestination>& destinations) {
  mDataDestinations = codedOf<CodedDataDestination>(destinations);
}

QList<DownloadDestination> WriteHuntingFilesRequest::downloadDestinations() const {
  return valuesOf<DownloadDestination>(mDownloadDestinations);
}

void WriteHuntingFilesRequest::setDownloadDestinations(const QList<DownloadDestination>& destinations) {
  mDownloadDestinations = codedOf<CodedDownloadDestination>(destinations);
}

void registerHuntingRecordClasses() {
  CoderRegistry& registry = CoderRegistry::shared();
  registry.registerClass<HuntingAudioFile>();
  registry.registerClass<EnumerateHuntingAudioRequest>();
  registry.registerClass<EnumerateHuntingAudioResponse>();
  registry.registerClass<WriteHuntingAudioRequest>();
  registry.registerClass<WriteHuntingAudioResponse>();
  registry.registerClass<WriteHuntingFilesRequest>();
}
