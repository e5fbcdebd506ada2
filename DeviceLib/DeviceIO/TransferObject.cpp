#include "DeviceLib/DeviceIO/TransferObject.h"

#include "DeviceLib/DeviceIO/VolumePaths.h"
#include "UtilLib/DateAdditions.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimeZone>

TransferObject TransferObject::transferObjectWithSource(const QString& source, const QString& destination,
                                                        quint64 location, qint32 direction) {
  TransferObject out;
  out.mType = kTypeFileCopy;
  out.mSourcePath = source;
  out.mDestinationPath = destination;
  out.mLocation = location;
  out.mDirection = direction;
  return out;
}

TransferObject TransferObject::transferObjectWithData(const QByteArray& data, const QString& destination,
                                                      quint64 location) {
  TransferObject out;
  out.mType = kTypeDataWrite;
  out.mSourceData = data;
  out.mDestinationPath = destination;
  out.mLocation = location;
  out.mDirection = kDirectionToDevice;
  return out;
}

TransferObject TransferObject::transferObjectWithString(const QString& text, const QString& destination,
                                                        quint64 location) {
  return transferObjectWithData(text.toUtf8(), destination, location);
}

quint64 TransferObject::sourceSize(const QString& root) const {
  if (mType == kTypeDataWrite) return quint64(mSourceData.size());
  if (mMeasured && mDirection != kDirectionToDevice) return mMeasured->bytes;
  QString path = mSourcePath;
  if (mDirection != kDirectionToDevice) {
    const auto resolved = resolveVolumePath(root, mSourcePath);
    if (!resolved) return 0;
    path = *resolved;
  }
  const QFileInfo info(path);
  const quint64 size = info.exists() ? quint64(info.size()) : 0;
  if (mDirection != kDirectionToDevice) return size;
  return mSourceOffset < size ? size - mSourceOffset : 0;
}

QString TransferObject::description() const {
  QString source = mType == kTypeDataWrite ? QStringLiteral("Data") : mSourcePath;
  if (mType == kTypeFileCopy && mSourceOffset != 0) source += QStringLiteral("@%1").arg(mSourceOffset);
  const QString arrow = mDirection == kDirectionToDevice ? QStringLiteral("=>") : QStringLiteral("<=");
  const QString location = mLocation == kStorageLocationSD             ? QStringLiteral("SD")
                           : mLocation == kStorageLocationMediaStorage ? QStringLiteral("Media")
                                                                       : QStringLiteral("Internal");
  return QStringLiteral("TransferObject %1 %2 %3/%4").arg(source, arrow, location, mDestinationPath);
}

ProgressTransporter::ProgressTransporter(std::weak_ptr<ProgressDelegate> progress)
    : mProgress(std::move(progress)), mStartTime(now()) {}

double ProgressTransporter::now() { return timeIntervalSinceReferenceDate(); }

void ProgressTransporter::reportCurrentProgress(quint64 currentFileBytes) {
  const auto delegate = mProgress.lock();
  if (!delegate) return;
  const quint64 sent = mCumulativeBytesTransfered + currentFileBytes;
  const double elapsed = now() - mStartTime;
  const double speed = elapsed > 0 ? double(sent) / elapsed / 1024.0 : 0.0;
  delegate->transferProgressSent(sent, mTotalTransferSize, speed);
}
