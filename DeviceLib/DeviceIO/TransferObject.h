#pragma once
// One copy between the computer and a device (TransferObject), and the progress reports of a
// transfer call (ProgressTransporter to a ProgressDelegate).

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

// What a file copy that checks itself read on both sides (see TransferObject::setCheck). Agents
// that copy without it leave it untouched (`done` stays false).
struct TransferCheck {
  bool done = false;
  quint64 sourceSize = 0;  // the source's bytes from where the copy began, once it is copied
  QString sourceMd5;       // lower-case hex MD5 of the bytes read from the source for the copy
  quint64 copySize = 0;    // the copy's bytes read back from its file after they were written
  QString copyMd5;         // their MD5 (empty: known to differ from the source's bytes)
};

// Storage locations of a device.
inline constexpr quint64 kStorageLocationInternal = 1;
inline constexpr quint64 kStorageLocationSD = 2;
inline constexpr quint64 kStorageLocationMediaStorage = 4;

class TransferObject {
 public:
  static constexpr qint32 kTypeFileCopy = 0;
  static constexpr qint32 kTypeDataWrite = 1;
  static constexpr qint32 kDirectionToDevice = 0;
  static constexpr qint32 kDirectionFromDevice = 1;

  // A file copy: a computer path to a device path (direction 0), or a device path to a
  // computer path (direction 1).
  static TransferObject transferObjectWithSource(const QString& source, const QString& destination, quint64 location,
                                                 qint32 direction = kDirectionToDevice);
  // A data write of bytes (or of the text as UTF-8) to a device path.
  static TransferObject transferObjectWithData(const QByteArray& data, const QString& destination, quint64 location);
  static TransferObject transferObjectWithString(const QString& text, const QString& destination, quint64 location);

  qint32 type() const { return mType; }
  qint32 direction() const { return mDirection; }
  const QString& sourcePath() const { return mSourcePath; }
  const QString& destinationPath() const { return mDestinationPath; }
  const QByteArray& sourceData() const { return mSourceData; }
  quint64 location() const { return mLocation; }
  // Where a file copy to a device starts reading its source: the device gets the bytes from
  // this offset to the end of the source file (0: the whole file). Agents refuse an offset where
  // they cannot honour it (a folder, a copy from the device).
  quint64 sourceOffset() const { return mSourceOffset; }
  void setSourceOffset(quint64 offset) { mSourceOffset = offset; }
  const QVariantMap& extendedInformation() const { return mExtendedInformation; }
  void setExtendedInformation(const QVariantMap& info) { mExtendedInformation = info; }
  // A file copy with a check gets it filled by agents that check while they copy (mass storage:
  // the source hashed as read, the copy read back and hashed behind the writer). Copies of the
  // object share it.
  const std::shared_ptr<TransferCheck>& check() const { return mCheck; }
  void setCheck(std::shared_ptr<TransferCheck> check) { mCheck = std::move(check); }
  // What the plan of a copy from the device measured at its source: a regular file of `bytes`,
  // reached through a link at its path when `throughLink`. The copy then copies at most those
  // bytes: a file larger now, one that grew while it was copied, no regular file (a folder, a
  // FIFO), or a link where the plan saw none, is refused ("DeviceErrorDomain"
  // kDeviceErrorChangedSinceMeasured) and nothing of it reaches the computer. Agents that cannot
  // tell copy as before.
  struct Measured {
    quint64 bytes = 0;
    bool throughLink = false;
  };
  const std::optional<Measured>& measured() const { return mMeasured; }
  void setMeasured(const Measured& measured) { mMeasured = measured; }

  // Bytes the object will move (from the source offset on); `root` is the root of the storage
  // location on the device. A file that cannot be examined counts 0; a measured one its measure.
  quint64 sourceSize(const QString& root) const;
  // "TransferObject <source> <=>|<=> <location>/<destination>"
  QString description() const;

 private:
  qint32 mType = kTypeFileCopy;
  qint32 mDirection = kDirectionToDevice;
  QString mSourcePath;
  QString mDestinationPath;
  QByteArray mSourceData;
  quint64 mLocation = kStorageLocationInternal;
  quint64 mSourceOffset = 0;
  QVariantMap mExtendedInformation;
  std::shared_ptr<TransferCheck> mCheck;
  std::optional<Measured> mMeasured;
};

class ProgressDelegate {
 public:
  virtual ~ProgressDelegate() = default;
  // Bytes sent so far, total bytes of the transfer call, average speed in KB/s since it began.
  virtual void transferProgressSent(quint64 sent, quint64 total, double speedKB) = 0;
};

// Progress of one transfer call. Keeps the delegate weakly: reports stop once it is gone.
class ProgressTransporter {
 public:
  explicit ProgressTransporter(std::weak_ptr<ProgressDelegate> progress);

  quint64 totalTransferSize() const { return mTotalTransferSize; }
  void setTotalTransferSize(quint64 size) { mTotalTransferSize = size; }
  quint64 cumulativeBytesTransfered() const { return mCumulativeBytesTransfered; }
  void setCumulativeBytesTransfered(quint64 bytes) { mCumulativeBytesTransfered = bytes; }
  // Seconds since 2001-01-01 00:00:00 UTC.
  double startTime() const { return mStartTime; }
  void setStartTime(double time) { mStartTime = time; }

  // Reports the finished files plus `currentFileBytes` of the file being copied.
  void reportCurrentProgress(quint64 currentFileBytes);

  static double now();

 private:
  std::weak_ptr<ProgressDelegate> mProgress;
  quint64 mTotalTransferSize = 0;
  quint64 mCumulativeBytesTransfered = 0;
  double mStartTime = 0;
};
