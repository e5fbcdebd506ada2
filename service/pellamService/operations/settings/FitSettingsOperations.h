#pragma once
// A device's settings FIT files (the data types of its "FIT_TYPE_<n>" settings): the read
// reports the settings of every file, the write stores changed settings back.
//
// The read takes each settings data type's input file (what the computer last wrote), or its
// output file (what the device wrote) when the input file gives nothing; a data type without an
// output location is passed by. The settings go to the caller as a list of FitSetting under
// "progress_response".
//
// The write first reads the device's settings with a child read (unsupported ones included),
// which runs inside the write's own device access, merges the user's settings into them (the
// device's list, each entry replaced by the user's first setting of its type; a user's setting
// of a type the files do not hold is dropped), builds the files anew (FitSettingsGenerator.h)
// and copies them to the device. A write canceled while its child reads cancels the child and
// copies nothing.

#include "service/pellamService/operations/DeviceFileOperation.h"
#include "service/pellamService/operations/settings/FitSettingsGenerator.h"

class ReadFitSettingsOperation : public DeviceFileOperation {
 public:
  ReadFitSettingsOperation(XMLDevicePtr device, DeviceFileServices services, bool readUnsupportedSettings);

  // The settings of one settings file location; nothing with the reason (an error without a
  // domain when the file was refused without one).
  std::optional<QList<FitSetting>> readDataType(const DeviceDataType& location, const QString& dataTypeName,
                                                const XMLDevicePtr& device, Error* error);
  // The settings of all files, once the read succeeded.
  QList<FitSetting> allSettings() const;

 protected:
  void work(const XMLDevicePtr& device) override;
  QString operationClassName() const override { return QStringLiteral("ReadFitSettingsOperation"); }

 private:
  const bool mReadUnsupportedSettings;
  mutable std::mutex mSettingsMutex;
  QList<FitSetting> mAllSettings;
};

class WriteFitSettingsOperation : public DeviceFileOperation, public DeviceOpDelegate {
 public:
  WriteFitSettingsOperation(XMLDevicePtr device, DeviceFileServices services, QList<FitSetting> settings);

  // The merge rule: `read` with each entry replaced by the first of `user` of the same type.
  static QList<FitSetting> updateAllSettings(const QList<FitSetting>& read, const QList<FitSetting>& user);
  // What the generator needs of the device record.
  static SettingsFilesDevice settingsFilesDevice(const XMLDevice& device);

  // DeviceOpDelegate: the child's progress is the first half of this operation's.
  void operationStatusChanged(const DeviceOpProgress&) override {}
  void operationProgressChanged(const DeviceOpProgress& progress) override;

 protected:
  void work(const XMLDevicePtr& device) override;
  void onCancel() override;
  QString operationClassName() const override { return QStringLiteral("WriteFitSettingsOperation"); }

 private:
  void childCompleted(qint32 phase, const std::optional<Error>& error);
  void writeSettings(const QList<FitSetting>& settings);

  const QList<FitSetting> mSettings;
  mutable std::mutex mChildMutex;
  std::shared_ptr<ReadFitSettingsOperation> mChild;
};
