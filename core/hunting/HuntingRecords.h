#pragma once
// The sounds of dog-training devices and the requests that list them, write one into a slot or
// write other files to a device. All cross the IPC connection by copy.

#include "DeviceFoundation/MediaItems.h"
#include "core/updates/FirmwareUpdate.h"
#include "ipc-coder/IPCCoder.h"

#include <QList>
#include <QString>
#include <optional>

// One sound of a device.
class HuntingAudioFile {
 public:
  static constexpr char kClassName[] = "HuntingAudioFile";

  HuntingAudioFile() = default;
  HuntingAudioFile(QString identifier, QString absolutePath, QString friendlyName, qint32 slotNumber, bool isEmbedded)
      : mIdentifier(std::move(identifier)),
        mAbsolutePath(std::move(absolutePath)),
        mFriendlyName(std::move(friendlyName)),
        mSlotNumber(slotNumber),
        mIsEmbedded(isEmbedded) {}

  const QString& identifier() const { return mIdentifier; }
  const QString& absolutePath() const { return mAbsolutePath; }
  const QString& friendlyName() const { return mFriendlyName; }
  qint32 slotNumber() const { return mSlotNumber; }
  // A sound the device carries built in.
  bool isEmbedded() const { return mIsEmbedded; }

  bool operator==(const HuntingAudioFile&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mIdentifier);
    c.codeString(s.mAbsolutePath);
    c.codeString(s.mFriendlyName);
    c.codeInt(s.mSlotNumber);
    c.codeBool(s.mIsEmbedded);
  }
  CODED_RECORD_FROM_FIELDS(HuntingAudioFile)

 private:
  QString mIdentifier;
  QString mAbsolutePath;
  QString mFriendlyName;
  qint32 mSlotNumber = 0;
  bool mIsEmbedded = false;
};

// `software`: the device's available sound-file updates (the values of its update group's
// sound files).
class EnumerateHuntingAudioRequest {
 public:
  static constexpr char kClassName[] = "EnumerateHuntingAudioRequest";

  EnumerateHuntingAudioRequest() = default;
  EnumerateHuntingAudioRequest(quint32 unitID, QList<FirmwareUpdate> software)
      : mUnitID(unitID), mSoftware(std::move(software)) {}

  quint32 unitID() const { return mUnitID; }
  const QList<FirmwareUpdate>& software() const { return mSoftware; }

  bool operator==(const EnumerateHuntingAudioRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.mUnitID);
    c.codeRecordArray(s.mSoftware);
  }
  CODED_RECORD_FROM_FIELDS(EnumerateHuntingAudioRequest)

 private:
  quint32 mUnitID = 0;
  QList<FirmwareUpdate> mSoftware;
};

class EnumerateHuntingAudioResponse {
 public:
  static constexpr char kClassName[] = "EnumerateHuntingAudioResponse";

  EnumerateHuntingAudioResponse() = default;
  static EnumerateHuntingAudioResponse responseWithAudioFiles(QList<HuntingAudioFile> audioFiles) {
    EnumerateHuntingAudioResponse out;
    out.mAudioFiles = std::move(audioFiles);
    return out;
  }

  const QList<HuntingAudioFile>& audioFiles() const { return mAudioFiles; }

  bool operator==(const EnumerateHuntingAudioResponse&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecordArray(s.mAudioFiles);
  }
  CODED_RECORD_FROM_FIELDS(EnumerateHuntingAudioResponse)

 private:
  QList<HuntingAudioFile> mAudioFiles;
};

// One sound to write into one slot: a WAV file of the user's (`sourcePath`) or a sound of the
// maker's library to download (`sourceDownload`, a software file of the sound data type).
class WriteHuntingAudioRequest {
 public:
  static constexpr char kClassName[] = "WriteHuntingAudioRequest";

  WriteHuntingAudioRequest() = default;
  explicit WriteHuntingAudioRequest(quint32 unitID) : mUnitID(unitID) {}
  static WriteHuntingAudioRequest withSourcePath(QString identifier, QString friendlyName, QString sourcePath,
                                                 qint32 slotNumber, QList<FirmwareUpdate> software, quint32 unitID);
  static WriteHuntingAudioRequest withDownload(QString identifier, QString friendlyName, FirmwareUpdate download,
                                               qint32 slotNumber, QList<FirmwareUpdate> software, quint32 unitID);

  quint32 unitID() const { return mUnitID; }
  const QString& sourcePath() const { return mSourcePath; }
  void setSourcePath(const QString& v) { mSourcePath = v; }
  const std::optional<FirmwareUpdate>& sourceDownload() const { return mSourceDownload; }
  void setSourceDownload(const std::optional<FirmwareUpdate>& v) { mSourceDownload = v; }
  const QString& identifier() const { return mIdentifier; }
  void setIdentifier(const QString& v) { mIdentifier = v; }
  const QString& friendlyName() const { return mFriendlyName; }
  void setFriendlyName(const QString& v) { mFriendlyName = v; }
  qint32 slotNumber() const { return mSlotNumber; }
  void setSlotNumber(qint32 v) { mSlotNumber = v; }
  const QList<FirmwareUpdate>& software() const { return mSoftware; }
  void setSoftware(const QList<FirmwareUpdate>& v) { mSoftware = v; }

  // What the library sound offers for download; none for a user's file.
  std::optional<Downloadable> downloadable() const;

  bool operator==(const WriteHuntingAudioRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.mUnitID);
    c.codeString(s.mSourcePath);
    c.codeOptionalRecord(s.mSourceDownload);
    c.codeString(s.mIdentifier);
    c.codeString(s.mFriendlyName);
    c.codeInt(s.mSlotNumber);
    c.codeRecordArray(s.mSoftware);
  }
  CODED_RECORD_FROM_FIELDS(WriteHuntingAudioRequest)

 private:
  WriteHuntingAudioRequest(quint32 unitID, QString identifier, QString friendlyName, qint32 slotNumber,
                           QList<FirmwareUpdate> software);

  quint32 mUnitID = 0;
  QString mSourcePath;
  std::optional<FirmwareUpdate> mSourceDownload;
  QString mIdentifier;
  QString mFriendlyName;
  qint32 mSlotNumber = 0;
  QList<FirmwareUpdate> mSoftware;
};

class WriteHuntingAudioResponse {
 public:
  static constexpr char kClassName[] = "WriteHuntingAudioResponse";

  WriteHuntingAudioResponse() = default;
  static WriteHuntingAudioResponse responseWithAudioFile(HuntingAudioFile audioFile) {
    WriteHuntingAudioResponse out;
    out.mAudioFile = std::move(audioFile);
    return out;
  }

  // The sound now in the slot.
  const HuntingAudioFile& audioFile() const { return mAudioFile; }

  bool operator==(const WriteHuntingAudioResponse&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecord(s.mAudioFile);
  }
  CODED_RECORD_FROM_FIELDS(WriteHuntingAudioResponse)

 private:
  HuntingAudioFile mAudioFile;
};

// The coded forms of planned writes, as WriteHuntingFilesRequest carries them.
class CodedDataDestination {
 public:
  static constexpr char kClassName[] = "DataDestination";
  CodedDataDestination() = default;
  explicit CodedDataDestination(DataDestination value) : mValue(std::move(value)) {}
  const DataDestination& value() const { return mValue; }
  friend bool operator==(const CodedDataDestination& a, const CodedDataDestination& b);

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mValue.sourcePath);
    c.codeData(s.mValue.data);
    c.codeUint64(s.mValue.volume);
    c.codeString(s.mValue.destinationPath);
  }
  CODED_RECORD_FROM_FIELDS(CodedDataDestination)

 private:
  DataDestination mValue;
};

class CodedDownloadDestination {
 public:
  static constexpr char kClassName[] = "DownloadDestination";
  CodedDownloadDestination() = default;
  explicit CodedDownloadDestination(DownloadDestination value) : mValue(std::move(value)) {}
  const DownloadDestination& value() const { return mValue; }

  friend bool operator==(const CodedDownloadDestination& a, const CodedDownloadDestination& b);

  void encodeWithCoder(Coder& coder) const;
  static CodedDownloadDestination initWithCoder(Decoder& decoder);

 private:
  DownloadDestination mValue;
};

// Files to write to a device: bytes or local files, and downloads, each with its path on the
// device. The user interface also writes a watch app's settings file (at most 8,192 bytes) with
// it.
class WriteHuntingFilesRequest {
 public:
  static constexpr char kClassName[] = "WriteHuntingFilesRequest";

  WriteHuntingFilesRequest() = default;
  explicit WriteHuntingFilesRequest(quint32 unitID) : mUnitID(unitID) {}
  WriteHuntingFilesRequest(quint32 unitID, const DataDestination& destination) : mUnitID(unitID) {
    mDataDestinations.append(CodedDataDestination(destination));
  }
  WriteHuntingFilesRequest(quint32 unitID, const DownloadDestination& destination) : mUnitID(unitID) {
    mDownloadDestinations.append(CodedDownloadDestination(destination));
  }

  quint32 unitID() const { return mUnitID; }
  QList<DataDestination> dataDestinations() const;
  void setDataDestinations(const QList<DataDestination>& destinations);
  QList<DownloadDestination> downloadDestinations() const;
  void setDownloadDestinations(const QList<DownloadDestination>& destinations);

  bool operator==(const WriteHuntingFilesRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.mUnitID);
    c.codeRecordArray(s.mDataDestinations);
    c.codeRecordArray(s.mDownloadDestinations);
  }
  CODED_RECORD_FROM_FIELDS(WriteHuntingFilesRequest)

 private:
  quint32 mUnitID = 0;
  QList<CodedDataDestination> mDataDestinations;
  QList<CodedDownloadDestination> mDownloadDestinations;
};

void registerHuntingRecordClasses();
