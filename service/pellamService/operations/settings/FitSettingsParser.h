#pragma once
// The reader of a device's settings FIT file: the boolean settings of the bike-light messages
// (bikelight_auto_settings 179, bikelight_button_settings 180 and
// bikelight_controller_auto_settings 181), each field of them a setting type:
//
//   179: field 0 -> 1, 1 -> 2          180: field 0..4 -> 3..7          181: field 0..3 -> 8..11
//
// Any valid FIT file is read; messages of other numbers are passed by, and a settings message
// that occurs twice gives its settings twice, in file order. A field gives true only for the
// value 1; a field the message lacks reads as false. The file is decoded from memory.

#include "DeviceFoundation/FitMenu.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace fit_settings {

// A boolean setting of this type and value.
inline FitSetting boolean(qint32 type, bool on) { return FitSetting{type, on, FitSetting::kValueTypeBoolean}; }

}  // namespace fit_settings

class FitSettingsParser {
 public:
  // `supported`: the settings the device declares for this file; with `includeUnsupported` every
  // setting found is reported.
  FitSettingsParser(QByteArray data, const QList<DeviceFitSetting>& supported, bool includeUnsupported);

  // Decodes the file. A file that fails the integrity check (header, size, CRC) is refused
  // without an error; a decode failure stores POSIX 4 "Failed to parse Device Fit. <reason>" and
  // leaves no settings.
  bool parse(Error* error);
  // The settings found, in file order; nothing after a decode failure.
  std::optional<QList<FitSetting>> settings() const { return mSettings; }
  bool shouldParseType(quint32 type) const;
  void addSetting(const FitSetting& setting);

 private:
  const QByteArray mData;
  QList<quint32> mSupportedSettingTypes;
  const bool mIncludeUnsupported;
  std::optional<QList<FitSetting>> mSettings = QList<FitSetting>();
};
