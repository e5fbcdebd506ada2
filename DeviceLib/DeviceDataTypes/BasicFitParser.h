#pragma once
// The few values the service needs from any FIT file: its file type, creation time, the
// identifier the fitness web service knows it by, and the true-up time of a true-up message.

#include "platform/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <istream>

class BasicFitParser {
 public:
  BasicFitParser() = default;

  bool parseFromPath(const QString& path, Error* error);
  // The file type, creation time and identifier only, reading no further than the file_id
  // message that holds them: the file's header and CRC are checked, the records after that
  // message are not decoded. A file of another shape (a header that does not give the file's
  // length, several FIT files in one) is parsed whole (parseFromPath). The true-up time is not read.
  bool parseIdentityFromPath(const QString& path, Error* error);
  // Decodes the bytes in memory.
  bool parseFromData(const QByteArray& data, Error* error);
  // A file_id message with a file type was read.
  bool isFitFile() const { return mFitType < 255; }

  quint8 fitType() const { return mFitType; }
  void setFitType(quint8 v) { mFitType = v; }
  quint32 startTime() const { return mStartTime; }
  void setStartTime(quint32 v) { mStartTime = v; }
  // "M-P-S-N-T-F" of the file_id message; null before one is read.
  const QString& kinexaFileId() const { return mKinexaFileId; }
  void setKinexaFileId(const QString& v) { mKinexaFileId = v; }
  const QDateTime& trueUpTime() const { return mTrueUpTime; }
  void setTrueUpTime(const QDateTime& v) { mTrueUpTime = v; }

  static quint8 fitType(const QString& path, Error* error);
  static quint8 fitTypeFromData(const QByteArray& data, Error* error);
  static quint32 startTime(const QString& path, Error* error);
  static bool isFitFile(const QString& path);

 private:
  friend class BasicFitDecodeListener;
  bool parseStream(std::istream& in, Error* error);

  quint8 mFitType = 255;
  quint32 mStartTime = 0;
  QString mKinexaFileId;
  QDateTime mTrueUpTime;
};
