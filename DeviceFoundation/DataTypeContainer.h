#pragma once
// The data types a device declares: one named type (DataTypeContainer) with its file
// locations (DeviceDataType), each with optional extension values (ExtensionDataType).

#include "ipc-coder/IPCCoder.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// Transfer directions of a file location.
inline constexpr qint32 kTransferDirectionUnknown = 0;
inline constexpr qint32 kTransferDirectionInputOutput = 1;
inline constexpr qint32 kTransferDirectionInput = 2;   // to the device
inline constexpr qint32 kTransferDirectionOutput = 3;  // from the device

using ExtensionItems = QMap<QString, QString>;

class ExtensionDataType {
 public:
  static constexpr char kClassName[] = "ExtensionDataType";

  ExtensionDataType() = default;
  ExtensionDataType(QString name, ExtensionItems items) : mName(std::move(name)), mItems(std::move(items)) {}

  const QString& name() const { return mName; }
  void setName(const QString& v) { mName = v; }
  const ExtensionItems& items() const { return mItems; }
  void setItems(const ExtensionItems& v) { mItems = v; }
  QString description() const;

  bool operator==(const ExtensionDataType&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mName);
    c.codeMap(s.mItems);
  }
  CODED_RECORD_FROM_FIELDS(ExtensionDataType)

 private:
  QString mName;
  ExtensionItems mItems;
};

class DeviceDataType {
 public:
  static constexpr char kClassName[] = "DeviceDataType";

  DeviceDataType() = default;

  const QString& specID() const { return mSpecID; }
  void setSpecID(const QString& v) { mSpecID = v; }
  const QString& specSchema() const { return mSpecSchema; }
  void setSpecSchema(const QString& v) { mSpecSchema = v; }
  const QString& fileBase() const { return mFileBase; }
  void setFileBase(const QString& v) { mFileBase = v; }
  const QString& fileExtension() const { return mFileExtension; }
  void setFileExtension(const QString& v) { mFileExtension = v; }
  const QString& filePath() const { return mFilePath; }
  void setFilePath(const QString& v) { mFilePath = v; }
  const QString& sdFilePath() const { return mSdFilePath; }
  void setSdFilePath(const QString& v) { mSdFilePath = v; }
  const std::optional<ExtensionDataType>& extension() const { return mExtension; }
  void setExtension(const std::optional<ExtensionDataType>& v) { mExtension = v; }
  bool supportsDTLXExtension() const { return mSupportsDTLXExtension; }
  void setSupportsDTLXExtension(bool v) { mSupportsDTLXExtension = v; }
  bool supportsBackup() const { return mSupportsBackup; }
  void setSupportsBackup(bool v) { mSupportsBackup = v; }
  qint32 transferDirection() const { return mTransferDirection; }
  void setTransferDirection(qint32 v) { mTransferDirection = v; }

  bool isInput() const {
    return mTransferDirection == kTransferDirectionInput || mTransferDirection == kTransferDirectionInputOutput;
  }
  bool isOutput() const {
    return mTransferDirection == kTransferDirectionOutput || mTransferDirection == kTransferDirectionInputOutput;
  }
  QString description() const;

  bool operator==(const DeviceDataType&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mSpecID);
    c.codeString(s.mSpecSchema);
    c.codeString(s.mFileBase);
    c.codeString(s.mFileExtension);
    c.codeString(s.mFilePath);
    c.codeString(s.mSdFilePath);
    c.codeOptionalRecord(s.mExtension);
    c.codeBool(s.mSupportsDTLXExtension);
    c.codeBool(s.mSupportsBackup);
    c.codeInt(s.mTransferDirection);
  }
  CODED_RECORD_FROM_FIELDS(DeviceDataType)

 private:
  QString mSpecID;
  QString mSpecSchema;
  QString mFileBase;
  QString mFileExtension;
  QString mFilePath;
  QString mSdFilePath;
  std::optional<ExtensionDataType> mExtension;
  bool mSupportsDTLXExtension = false;
  bool mSupportsBackup = false;
  qint32 mTransferDirection = kTransferDirectionUnknown;
};

class DataTypeContainer {
 public:
  static constexpr char kClassName[] = "DataTypeContainer";

  DataTypeContainer() = default;
  explicit DataTypeContainer(QString name) : mName(std::move(name)) {}

  const QString& name() const { return mName; }
  void setName(const QString& v) { mName = v; }
  const QList<DeviceDataType>& files() const { return mFiles; }
  void setFiles(const QList<DeviceDataType>& v) { mFiles = v; }
  // Extension name to its values ("DataTypeExtensions", "SpaceLimits", ...).
  const QMap<QString, ExtensionItems>& extensions() const { return mExtensions; }
  void setExtensions(const QMap<QString, ExtensionItems>& v) { mExtensions = v; }

  // "PreProgrammedMaps" with at most one digit after it.
  bool isMapDataType() const;
  bool thirdPartyMapSupported() const;
  bool thirdPartyDLCSupported() const;
  bool anySupportDTLXExtension() const;
  bool anySupportBackup() const;
  // The first location of direction 2 or 1 (resp. 3 or 1); nothing when none.
  std::optional<DeviceDataType> firstInput() const;
  std::optional<DeviceDataType> firstOutput() const;
  bool canSilentlyDelete() const;
  bool canDelete() const;
  // Numbers from the "DataTypeExtensions" values, read in the user's locale; 0 when missing.
  qint64 allottedSpace() const;
  qint32 maxFileCount() const;
  QString description() const;

  bool operator==(const DataTypeContainer&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mName);
    c.codeRecordArray(s.mFiles);
    c.codeMap(s.mExtensions);
  }
  CODED_RECORD_FROM_FIELDS(DataTypeContainer)

 private:
  QString extensionValue(const char* extension, const char* value) const;

  QString mName;
  QList<DeviceDataType> mFiles;
  QMap<QString, ExtensionItems> mExtensions;
};

// Data-type name to container, as a device declares them.
using DataTypesByName = QMap<QString, DataTypeContainer>;

// A number in decimal style for the user's locale (grouping separators allowed); nothing when
// the text is not such a number.
std::optional<qint64> localeNumberValue(const QString& text);
