#include "DeviceLib/DeviceDataTypes/BasicFitParser.h"

#include "DeviceLib/DeviceDataTypes/DeviceFitParser.h"
#include "UtilLib/DateAdditions.h"
#include "fit/CallbackDelayMesg.h"
#include "fit/FileIdMesg.h"
#include "fit/MesgBroadcaster.h"
#include "platform/Log.h"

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
