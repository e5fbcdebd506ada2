#include "service/pellamService/operations/sync/SyncUploadFile.h"

namespace {

SyncFile sharedForm(const QString& displayName, const QString& containerName) {
  const qint32 fitType = SyncUploadFile::dataTypeToFitType(containerName);
  if (fitType != kFitTypeNone) return SyncFile(displayName, fitType);
  return SyncFile(displayName, containerName);
}

}  // namespace

SyncUploadFile::SyncUploadFile(const QString& displayName, std::optional<QString> devicePath, QString computerPath,
                               quint64 fileSize, std::shared_ptr<const UploadSettingsDataType> responseDataType,
                               DataTypeContainer dataTypeContainer, quint64 location)
    : SyncFile(sharedForm(displayName, dataTypeContainer.name())),
      mDevicePath(std::move(devicePath)),
      mComputerPath(std::move(computerPath)),
      mFileSize(fileSize),
      mResponseDataType(std::move(responseDataType)),
      mDataTypeContainer(std::move(dataTypeContainer)),
      mLocation(location) {}

qint32 SyncUploadFile::dataTypeToFitType(const QString& dataTypeName) {
  QString rest = dataTypeName;
  rest.remove(QStringLiteral("FIT_TYPE_"));
  qsizetype i = 0;
  while (i < rest.size() &&
         (rest.at(i) == QLatin1Char(' ') || (rest.at(i) >= QLatin1Char('\t') && rest.at(i) <= QLatin1Char('\r'))))
    ++i;
  bool negative = false;
  if (i < rest.size() && (rest.at(i) == QLatin1Char('+') || rest.at(i) == QLatin1Char('-'))) {
    negative = rest.at(i) == QLatin1Char('-');
    ++i;
  }
  quint64 value = 0;
  for (; i < rest.size() && rest.at(i).isDigit() && rest.at(i).unicode() < 128; ++i)
    value = value * 10 + quint64(rest.at(i).unicode() - '0');
  if (negative) value = quint64(0) - value;
  return qint32(quint32(value & 0xFFFFFFFFu));
}

const QString& SyncUploadFile::uploadDataTypeName() const {
  static const QString none;
  return mResponseDataType ? mResponseDataType->dataTypeName() : none;
}
