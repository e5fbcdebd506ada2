#include "service/pellamService/operations/settings/FitSettingsGenerator.h"

#include "DeviceLib/DeviceDataTypes/DeviceFitParser.h"
#include "fit/Encode.h"
#include "fit/FileIdMesg.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/settings/FitSettingsParser.h"

#include <sstream>

namespace fit_settings {

QString settingsFilePath(const DeviceDataType& location) {
  QString name = location.fileBase();
  const QString suffix = QLatin1Char('.') + location.fileExtension();
  if (!name.endsWith(suffix)) name += suffix;
  return location.filePath() + QLatin1Char('/') + name;
}

quint8 fitTypeFromString(const QString& name) {
  static const QString kPrefix = QStringLiteral("FIT_TYPE_");
  if (!name.contains(kPrefix)) return 255;
  const QString rest = QString(name).remove(kPrefix);
  // The leading digits (with a sign), as a C library would read them; none reads as 0.
  qsizetype end = 0;
  if (end < rest.size() && (rest[end] == QLatin1Char('-') || rest[end] == QLatin1Char('+'))) ++end;
  const qsizetype digitsStart = end;
  while (end < rest.size() && rest[end].isDigit() && rest[end].unicode() < 128) ++end;
  if (end == digitsStart) return 0;
  // Long numbers are above the limit whatever their value.
  if (end - digitsStart > 9) return rest[0] == QLatin1Char('-') ? quint8(0) : quint8(255);
  const qint64 value = rest.left(end).toLongLong();
  if (value >= 256) return 255;
  return quint8(value & 0xFF);
}

}  // namespace fit_settings

namespace {

constexpr quint8 kInvalidBool = 255;
// A setting to write whose value is not of the type its file holds.
// (kVastelIncorrectContinueError is shared with the continue requests of the install operations.)
constexpr VastelErrorCode kInvalidSettingValueError = kVastelIncorrectContinueError;

// The first setting of a type in list order.
const FitSetting* settingByType(qint32 type, const QList<FitSetting>& settings) {
  for (const FitSetting& setting : settings) {
    if (setting.type == type) return &setting;
  }
  return nullptr;
}

quint8 boolValue(const FitSetting& setting, quint32 unitID, Error* error) {
  if (setting.valueType == FitSetting::kValueTypeBoolean) return setting.value ? 1 : 0;
  DLOG_ERROR("Setting {} value is not a valid bool type.", setting.type);
  if (error)
    *error = vastelError(kInvalidSettingValueError,
                         QStringLiteral("Error writing fit settings to device for device [%1]: invalid bool type "
                                        "for FitSettingType [%2]")
                             .arg(qint64(unitID))
                             .arg(setting.type));
  return kInvalidBool;
}

// Message `mesgNum` with the fields of the settings of its types that the list holds; nothing
// when it holds none (`failed` stays false) or one is no boolean (`failed` true).
std::optional<fit::Mesg> settingsMessage(quint16 mesgNum, const QList<FitSetting>& settings, quint32 unitID,
                                         Error* error, bool* failed) {
  QList<std::pair<quint8, const FitSetting*>> present;
  for (quint8 field = 0;; ++field) {
    const qint32 type = DeviceFitParser::getFitSettingType(mesgNum, field);
    if (type == 0) break;
    if (const FitSetting* setting = settingByType(type, settings)) present.append({field, setting});
  }
  if (present.isEmpty()) return std::nullopt;
  fit::Mesg mesg(mesgNum);
  for (const auto& [field, setting] : present) {
    const quint8 value = boolValue(*setting, unitID, error);
    if (value == kInvalidBool) {
      *failed = true;
      return std::nullopt;
    }
    mesg.SetFieldENUMValue(field, value);
  }
  return mesg;
}

QByteArray encode(const std::vector<fit::Mesg>& messages) {
  std::stringstream file(std::ios::in | std::ios::out | std::ios::binary);
  fit::Encode encoder(fit::ProtocolVersion::Protocol10);
  encoder.Open(file);
  for (const fit::Mesg& mesg : messages) encoder.Write(mesg);
  encoder.Close();
  const std::string bytes = file.str();
  return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

}  // namespace

std::optional<QMap<QString, QByteArray>> FitSettingsGenerator::generateFitSettingsFiles(
    const QList<FitSetting>& settings, Error* error) const {
  QMap<QString, QByteArray> files;
  for (auto it = mDevice.supportedSettings.cbegin(); it != mDevice.supportedSettings.cend(); ++it) {
    const QString& name = it.key();
    if (error) *error = Error();
    const auto dataType = mDevice.dataTypes.constFind(name);
    if (dataType == mDevice.dataTypes.cend() || dataType->files().isEmpty()) {
      DLOG_WARN("Settings data type not supported: {}", name);
      return std::nullopt;
    }
    const std::optional<DeviceDataType> input = dataType->firstInput();
    if (!input) {
      DLOG_WARN("No input data type found for: {}", name);
      return std::nullopt;
    }
    if (input->fileBase().isEmpty()) {
      DLOG_WARN("Insufficient file info on TDXML: {}", name);
      return std::nullopt;
    }
    fit::FileIdMesg fileId;
    fileId.SetSerialNumber(mDevice.unitID);
    fileId.SetManufacturer(mDevice.manufacturerID);
    fileId.SetProduct(mDevice.product);
    fileId.SetType(fit_settings::fitTypeFromString(name));
    std::vector<fit::Mesg> messages{fileId};
    for (const quint16 mesgNum : {quint16(179), quint16(180), quint16(181)}) {
      bool failed = false;
      std::optional<fit::Mesg> mesg = settingsMessage(mesgNum, settings, mDevice.unitID, error, &failed);
      if (failed) return std::nullopt;
      if (mesg) messages.push_back(std::move(*mesg));
    }
    files.insert(fit_settings::settingsFilePath(*input), encode(messages));
  }
  return files;
}
