#pragma once
// The updatable parts of a device (UpdateFile) and the memory-region inventory a
// packet-protocol device reports (DodozeModeInventory with its DodozeModeMemoryRegion).

#include "ipc-coder/IPCCoder.h"

#include <QList>
#include <QMap>
#include <QString>

class UpdateFile {
 public:
  static constexpr char kClassName[] = "UpdateFile";

  UpdateFile() = default;

  const QString& partNumber() const { return mPartNumber; }
  void setPartNumber(const QString& v) { mPartNumber = v; }
  const QString& filePath() const { return mFilePath; }
  void setFilePath(const QString& v) { mFilePath = v; }
  const QString& fileName() const { return mFileName; }
  void setFileName(const QString& v) { mFileName = v; }
  const QString& fileDescription() const { return mFileDescription; }
  void setFileDescription(const QString& v) { mFileDescription = v; }
  quint64 versionMajor() const { return mVersionMajor; }
  void setVersionMajor(quint64 v) { mVersionMajor = v; }
  quint64 versionMinor() const { return mVersionMinor; }
  void setVersionMinor(quint64 v) { mVersionMinor = v; }

  // major × 100 + minor
  quint64 combinedVersion() const { return mVersionMajor * 100 + mVersionMinor; }
  // Folder and file name joined; the file name alone without folder; null without file name.
  QString fullPath() const;
  QString description() const;

  bool operator==(const UpdateFile&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mPartNumber);
    c.codeString(s.mFilePath);
    c.codeString(s.mFileName);
    c.codeString(s.mFileDescription);
    c.codeUnsignedInteger(s.mVersionMajor);
    c.codeUnsignedInteger(s.mVersionMinor);
  }
  CODED_RECORD_FROM_FIELDS(UpdateFile)

 private:
  QString mPartNumber;
  QString mFilePath;
  QString mFileName;
  QString mFileDescription;
  quint64 mVersionMajor = 0;
  quint64 mVersionMinor = 0;
};

// Part number to the update files of that part, in reading order.
using UpdateFilesByPart = QMap<QString, QList<UpdateFile>>;

class DodozeModeMemoryRegion {
 public:
  static constexpr char kClassName[] = "DodozeModeMemoryRegion";

  // State codes of inventory entries.
  static constexpr int kStateErased = 0, kStateRemovable = 1, kStateRemoved = 2, kStateUserUpdateable = 3,
                       kStateInProgress = 4;

  DodozeModeMemoryRegion() = default;

  quint64 regionId = 0;
  QString currentPartNumber;
  QString expectedPartNumber;
  QString regionDescription;
  quint64 versionMajor = 0;
  quint64 versionMinor = 0;
  bool isErased = false;
  bool isRemovable = false;
  bool isRemoved = false;
  bool isUserUpdateable = false;
  bool isInProgress = false;

  // Splits a combined version v into v / 100 and v mod 100.
  void setCombinedVersion(quint64 version) {
    versionMajor = version / 100;
    versionMinor = version % 100;
  }
  // Sets the flag of one state code; other codes set nothing.
  void applyStateCode(int code);

  bool operator==(const DodozeModeMemoryRegion&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUnsignedInteger(s.regionId);
    c.codeString(s.currentPartNumber);
    c.codeString(s.expectedPartNumber);
    c.codeString(s.regionDescription);
    c.codeUnsignedInteger(s.versionMajor);
    c.codeUnsignedInteger(s.versionMinor);
    c.codeBool(s.isErased);
    c.codeBool(s.isRemovable);
    c.codeBool(s.isRemoved);
    c.codeBool(s.isUserUpdateable);
    c.codeBool(s.isInProgress);
  }
  CODED_RECORD_FROM_FIELDS(DodozeModeMemoryRegion)
};

class DodozeModeInventory {
 public:
  static constexpr char kClassName[] = "DodozeModeInventory";

  QList<DodozeModeMemoryRegion> memoryRegions;

  // The update files of the regions, under their part numbers, in reading order.
  UpdateFilesByPart updateFiles() const;

  bool operator==(const DodozeModeInventory&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecordArray(s.memoryRegions);
  }
  CODED_RECORD_FROM_FIELDS(DodozeModeInventory)
};
