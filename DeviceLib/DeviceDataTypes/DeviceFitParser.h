#pragma once
// The parser of a device's own FIT file ("Device.FIT"): the FIT file types the device offers
// with their folders and limits, its software parts and the version of its main software, its
// product and manufacturer, capability flags, battery status, and its settings with the menu
// tree that shows them.
//
// The file is read three times: an integrity check, a pass that collects the limits of
// message capabilities, and a pass over everything else. Results accumulate in the parser and
// stay after a failure. One parser is used by one thread at a time.

#include "DeviceFoundation/DataTypeContainer.h"
#include "DeviceFoundation/FitMenu.h"
#include "DeviceFoundation/UpdateFile.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <istream>
#include <optional>

// Part numbers of the maker's main software: prefix, product id with at least four digits,
// suffix ("006-B1234-00"). Configuration of the maker's devices.
QString dodozeSoftwarePartNumber(quint16 product);
void setDodozeSoftwarePartNumberPattern(const QString& prefix, const QString& suffix);

struct SettingsMenuGroup {
  qint64 index = 0;
  std::optional<quint16> parentIndex;
};

struct SettingsMenuItem {
  qint32 type = 0;
  qint32 applicability = 0;
  std::optional<quint16> parentIndex;
};

class DeviceFitParser {
 public:
  DeviceFitParser();

  // Decodes the FIT file at the path (or these bytes, decoded in memory).
  bool parseFromPath(const QString& path, Error* error);
  bool parseFromData(const QByteArray& data, Error* error);

  const DataTypesByName& dataTypes() const { return mDataTypes; }
  const UpdateFilesByPart& updateFiles() const { return mUpdateFiles; }
  const QString& softwarePartNumber() const { return mSoftwarePartNumber; }
  void setSoftwarePartNumber(const QString& v) { mSoftwarePartNumber = v; }
  const QString& softwareVersion() const { return mSoftwareVersion; }
  void setSoftwareVersion(const QString& v) { mSoftwareVersion = v; }
  const QString& fileCreatorSoftwareVersion() const { return mFileCreatorSoftwareVersion; }
  void setFileCreatorSoftwareVersion(const QString& v) { mFileCreatorSoftwareVersion = v; }
  quint16 manuFacturerId() const { return mManufacturerId; }
  void setManuFacturerId(quint16 v) { mManufacturerId = v; }
  quint16 deviceType() const { return mDeviceType; }
  void setDeviceType(quint16 v) { mDeviceType = v; }
  bool isWifiSupported() const { return mIsWifiSupported; }
  void setIsWifiSupported(bool v) { mIsWifiSupported = v; }
  bool wifiVerificationSupported() const { return mWifiVerificationSupported; }
  void setWifiVerificationSupported(bool v) { mWifiVerificationSupported = v; }
  bool requiresExplicitFileDelete() const { return mRequiresExplicitFileDelete; }
  void setRequiresExplicitFileDelete(bool v) { mRequiresExplicitFileDelete = v; }
  bool setupIncomplete() const { return mSetupIncomplete; }
  void setSetupIncomplete(bool v) { mSetupIncomplete = v; }
  bool hasHrm() const { return mHasHrm; }
  void setHasHrm(bool v) { mHasHrm = v; }
  qint64 batteryStatus() const { return mBatteryStatus; }
  void setBatteryStatus(qint64 v) { mBatteryStatus = v; }
  const ExtensionDataType& workoutLimits() const { return mWorkoutLimits; }
  const ExtensionDataType& courseLimits() const { return mCourseLimits; }
  ExtensionItems& workoutItems() { return mWorkoutItems; }
  ExtensionItems& courseItems() { return mCourseItems; }
  const SupportedSettings& supportedSettings() const { return mSupportedSettings; }
  const QList<SettingsMenuGroup>& settingsMenuGroups() const { return mSettingsMenuGroups; }
  const QList<SettingsMenuItem>& settingsMenuItems() const { return mSettingsMenuItems; }
  const std::optional<FitMenuGroup>& settingsMenu() const { return mSettingsMenu; }
  void setSettingsMenu(const std::optional<FitMenuGroup>& v) { mSettingsMenu = v; }

  void addDeviceDataType(const DataTypeContainer& container);
  // Keeps the newest version per part number.
  void addUpdateFile(const UpdateFile& file);
  // The setting type (1-11) of a field of the bike-light settings messages; 0 for others.
  static qint32 getFitSettingType(quint16 mesgNum, quint8 fieldNum);
  // The menu tree from the groups and items read since the last build; nothing when there are
  // no groups or no items. Empties the raw lists.
  std::optional<FitMenuGroup> formatSettingsMenu();

 private:
  friend class DeviceFitDecodeListener;
  bool parseStream(std::istream& in, Error* error);

  DataTypesByName mDataTypes;
  UpdateFilesByPart mUpdateFiles;
  QString mSoftwarePartNumber;
  QString mSoftwareVersion;
  QString mFileCreatorSoftwareVersion;
  quint16 mManufacturerId = 0;
  quint16 mDeviceType = 0;
  bool mIsWifiSupported = false;
  bool mWifiVerificationSupported = false;
  bool mRequiresExplicitFileDelete = false;
  bool mSetupIncomplete = false;
  bool mHasHrm = false;
  qint64 mBatteryStatus = 0;
  ExtensionDataType mWorkoutLimits{QStringLiteral("WorkoutLimits"), {}};
  ExtensionItems mWorkoutItems;
  ExtensionDataType mCourseLimits{QStringLiteral("CourseLimits"), {}};
  ExtensionItems mCourseItems;
  SupportedSettings mSupportedSettings;
  QList<SettingsMenuGroup> mSettingsMenuGroups;
  QList<SettingsMenuItem> mSettingsMenuItems;
  std::optional<FitMenuGroup> mSettingsMenu;
};

// Shared by the FIT parsers: the error of a file that cannot be opened, and of a decode error.
Error fitParseError(const QString& message);
// Checks the stream's integrity (false, error untouched, when it fails), then runs the decode
// passes; a decode error is logged and reported as "<failurePrefix> <decoder's text>".
bool decodeFitStream(std::istream& in, const char* failurePrefix, Error* error,
                     const std::function<void(std::istream&)>& passes);
// Runs `parse` over the file at the path (kPOSIXDeviceFileError when it cannot be opened) or over bytes.
bool parseFitFile(const QString& path, Error* error, const std::function<bool(std::istream&)>& parse);
bool parseFitData(const QByteArray& data, const std::function<bool(std::istream&)>& parse);
