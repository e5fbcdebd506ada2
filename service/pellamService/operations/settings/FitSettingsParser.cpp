#include "service/pellamService/operations/settings/FitSettingsParser.h"

#include "DeviceLib/DeviceDataTypes/DeviceFitParser.h"
#include "fit/BikelightAutoSettingsMesg.h"
#include "fit/BikelightButtonSettingsMesg.h"
#include "fit/BikelightControllerAutoSettingsMesg.h"
#include "fit/Decode.h"
#include "fit/MesgBroadcaster.h"
#include "platform/Log.h"

#include <sstream>

namespace {

// Hands every settings message of a decode to its parser, field by field.
class DecodeSettingsListener : public fit::BikelightAutoSettingsMesgListener,
                               public fit::BikelightButtonSettingsMesgListener,
                               public fit::BikelightControllerAutoSettingsMesgListener {
 public:
  explicit DecodeSettingsListener(FitSettingsParser& parser) : mParser(parser) {}

  void OnMesg(fit::BikelightAutoSettingsMesg& mesg) override { take(mesg, 2); }
  void OnMesg(fit::BikelightButtonSettingsMesg& mesg) override { take(mesg, 5); }
  void OnMesg(fit::BikelightControllerAutoSettingsMesg& mesg) override { take(mesg, 4); }

 private:
  void take(const fit::Mesg& mesg, quint8 fieldCount) {
    for (quint8 field = 0; field < fieldCount; ++field) {
      const qint32 type = DeviceFitParser::getFitSettingType(mesg.GetNum(), field);
      if (!mParser.shouldParseType(quint32(type))) continue;
      // A missing field reads as the enum's invalid value, which is no 1.
      const std::uint8_t value = mesg.GetFieldENUMValue(field);
      mParser.addSetting(fit_settings::boolean(type, value == 1));
    }
  }

  FitSettingsParser& mParser;
};

}  // namespace

FitSettingsParser::FitSettingsParser(QByteArray data, const QList<DeviceFitSetting>& supported, bool includeUnsupported)
    : mData(std::move(data)), mIncludeUnsupported(includeUnsupported) {
  for (const DeviceFitSetting& setting : supported) mSupportedSettingTypes.append(quint32(setting.type()));
}

bool FitSettingsParser::shouldParseType(quint32 type) const {
  return mIncludeUnsupported || mSupportedSettingTypes.contains(type);
}

void FitSettingsParser::addSetting(const FitSetting& setting) {
  if (mSettings) mSettings->append(setting);
}

bool FitSettingsParser::parse(Error* error) {
  // Fewer bytes than the shortest file header hold no FIT file (the integrity check would take
  // an empty stream for one).
  if (mData.size() < 12) return false;
  std::istringstream in(std::string(mData.constData(), size_t(mData.size())), std::ios::in | std::ios::binary);
  try {
    fit::Decode decode;
    if (!decode.CheckIntegrity(in)) return false;
    DecodeSettingsListener listener(*this);
    fit::MesgBroadcaster broadcaster;
    broadcaster.AddListener(static_cast<fit::BikelightAutoSettingsMesgListener&>(listener));
    broadcaster.AddListener(static_cast<fit::BikelightButtonSettingsMesgListener&>(listener));
    broadcaster.AddListener(static_cast<fit::BikelightControllerAutoSettingsMesgListener&>(listener));
    in.clear();
    in.seekg(0, std::ios::beg);
    broadcaster.Run(in);
  } catch (const fit::RuntimeException& e) {
    const QString message = QStringLiteral("Failed to parse Device Fit. %1").arg(QString::fromStdString(e.what()));
    DLOG_ERROR("{}", message);
    if (error) *error = Error::errorWithDomain(QString::fromLatin1(kPOSIXErrorDomain), kPOSIXDeviceFileError, message);
    mSettings.reset();
    return false;
  }
  return true;
}
