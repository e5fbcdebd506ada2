#include "DeviceLib/DeviceDataTypes/BasicFitParser.h"

#include "DeviceLib/DeviceDataTypes/DeviceFitParser.h"
#include "UtilLib/DateAdditions.h"
#include "fit/CallbackDelayMesg.h"
#include "fit/Decode.h"
#include "fit/FileIdMesg.h"
#include "fit/MesgBroadcaster.h"
#include "platform/Log.h"

#include <QFile>
#include <QtEndian>
#include <optional>

class BasicFitDecodeListener : public fit::FileIdMesgListener, public fit::CallbackDelayMesgListener {
 public:
  explicit BasicFitDecodeListener(BasicFitParser& parser) : p(parser) {}

  void OnMesg(fit::FileIdMesg& m) override {
    p.mStartTime = m.GetTimeCreated();
    p.mKinexaFileId = QStringLiteral("%1-%2-%3-%4-%5-%6")
                          .arg(m.GetManufacturer())
                          .arg(m.GetDodozeProduct())
                          .arg(m.GetSerialNumber())
                          .arg(m.GetNumber())
                          .arg(m.GetTimeCreated())
                          .arg(m.GetType());
    p.mFitType = m.GetType();
  }

  void OnMesg(fit::CallbackDelayMesg& m) override {
    p.mTrueUpTime = dateWithTimeIntervalSinceDodozeEpoch(double(m.GetTrueUpTime()));
  }

 private:
  BasicFitParser& p;
};

bool BasicFitParser::parseFromPath(const QString& path, Error* error) {
  return parseFitFile(path, error, [&](std::istream& in) { return parseStream(in, error); });
}

namespace {

// Ends the decode at the first file_id message.
class FileIdReader : public fit::MesgListener {
 public:
  explicit FileIdReader(fit::Decode& decode) : mDecode(decode) {}
  void OnMesg(fit::Mesg& mesg) override {
    static const std::uint16_t kFileId = fit::FileIdMesg().GetNum();
    if (mesg.GetNum() != kFileId) return;
    found.emplace(mesg);
    mDecode.Pause();
  }
  std::optional<fit::FileIdMesg> found;

 private:
  fit::Decode& mDecode;
};

}  // namespace

bool BasicFitParser::parseIdentityFromPath(const QString& path, Error* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = fitParseError(QStringLiteral("Failed to open file for parsing."));
    return false;
  }
  const QByteArray bytes = file.readAll();
  const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
  const qsizetype headerSize = bytes.isEmpty() ? 0 : data[0];
  // One FIT file, its header saying how long it is: its CRC is checked here, as the whole
  // parse's integrity check would.
  if (headerSize < 12 || bytes.size() < headerSize + 2 || bytes.mid(8, 4) != QByteArrayLiteral(".FIT") ||
      qsizetype(qFromLittleEndian<quint32>(data + 4)) != bytes.size() - headerSize - 2)
    return parseFromPath(path, error);
  // A file whose CRC differs fails as the whole parse's integrity check fails it: without an error.
  if (fit::CRC::Calc16(data, quint32(bytes.size() - 2)) != qFromLittleEndian<quint16>(data + bytes.size() - 2))
    return false;
  return parseFitData(bytes, [&](std::istream& in) {
    fit::Decode decode;
    FileIdReader reader(decode);
    try {
      decode.Read(&in, &reader, nullptr, nullptr);
    } catch (const fit::RuntimeException& e) {
      if (!reader.found) {
        const QString message = QStringLiteral("Failed to parse Fit. %1").arg(QString::fromStdString(e.what()));
        DLOG_ERROR("{}", message);
        if (error) *error = fitParseError(message);
        return false;
      }
    }
    if (reader.found) BasicFitDecodeListener(*this).OnMesg(*reader.found);
    return true;
  });
}

bool BasicFitParser::parseFromData(const QByteArray& data, Error* error) {
  return parseFitData(data, [&](std::istream& in) { return parseStream(in, error); });
}

bool BasicFitParser::parseStream(std::istream& in, Error* error) {
  BasicFitDecodeListener listener(*this);
  return decodeFitStream(in, "Failed to parse Fit.", error, [&](std::istream& stream) {
    fit::MesgBroadcaster broadcaster;
    broadcaster.AddListener(static_cast<fit::FileIdMesgListener&>(listener));
    broadcaster.AddListener(static_cast<fit::CallbackDelayMesgListener&>(listener));
    broadcaster.Run(stream);
  });
}

quint8 BasicFitParser::fitType(const QString& path, Error* error) {
  BasicFitParser parser;
  parser.parseFromPath(path, error);
  return parser.fitType();
}

quint8 BasicFitParser::fitTypeFromData(const QByteArray& data, Error* error) {
  BasicFitParser parser;
  parser.parseFromData(data, error);
  return parser.fitType();
}

quint32 BasicFitParser::startTime(const QString& path, Error* error) {
  BasicFitParser parser;
  parser.parseFromPath(path, error);
  return parser.startTime();
}

bool BasicFitParser::isFitFile(const QString& path) {
  Error ignored;
  return fitType(path, &ignored) < 255;
}
