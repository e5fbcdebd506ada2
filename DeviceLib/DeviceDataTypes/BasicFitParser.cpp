#include "DeviceLib/DeviceDataTypes/BasicFitParser.h"

#include "DeviceLib/DeviceDataTypes/DeviceFitParser.h"
#include "UtilLib/DateAdditions.h"
#include "fit/CallbackDelayMesg.h"
#include "fit/Decode.h"
#include "fit/FileIdMesg.h"
#include "fit/MesgBroadcaster.h"
#include "platform/Log.h"

#include <QFile>
#include <fstream>
#include <sstream>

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
  std::ifstream file(QFile::encodeName(path).toStdString(), std::ios::in | std::ios::binary);
  if (!file.is_open()) {
    if (error) *error = fitParseError(QStringLiteral("Failed to open file for parsing."));
    return false;
  }
  return parseStream(file, error);
}

bool BasicFitParser::parseFromData(const QByteArray& data, Error* error) {
  std::istringstream in(std::string(data.constData(), size_t(data.size())), std::ios::in | std::ios::binary);
  return parseStream(in, error);
}

bool BasicFitParser::parseStream(std::istream& in, Error* error) {
  fit::Decode decode;
  if (!decode.CheckIntegrity(in)) return false;
  BasicFitDecodeListener listener(*this);
  fit::MesgBroadcaster broadcaster;
  broadcaster.AddListener(static_cast<fit::FileIdMesgListener&>(listener));
  broadcaster.AddListener(static_cast<fit::CallbackDelayMesgListener&>(listener));
  try {
    in.clear();
    in.seekg(0, std::ios::beg);
    broadcaster.Run(in);
  } catch (const fit::RuntimeException& e) {
    const QString message = QStringLiteral("Failed to parse Fit. %1").arg(QString::fromStdString(e.what()));
    DLOG_ERROR("{}", message);
    if (error) *error = fitParseError(message);
    return false;
  }
  return true;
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
