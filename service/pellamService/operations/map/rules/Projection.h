#pragma once
// How one map content of a map update would fit a device, measured before anything is
// downloaded: free and total space of internal storage and of the SD card, the card sizes the
// device takes, which files already on the device the install may remove and how large they
// are, where the map file would go on internal storage, the device's language-pack locales and
// which pending firmware reinstalls are on the device already. The capacity rules decide on
// these numbers alone; the projection decides nothing.
//
// Every device question goes to the agent of the device's mount point (a null agent source is the
// shared device I/O facade), synchronously on the caller's thread; nothing is cached. Paths the
// projection lists are in standard form (backslashes to "/", then lower case). A candidate path
// to remove that would leave the storage root (absolute, or with a ".." part) is left out and
// logged. All sizes are byte counts.

#include "DeviceFoundation/DataTypeContainer.h"
#include "core/updates/FirmwareUpdate.h"
#include "service/pellamService/updates/map/DeviceFile.h"
#include "service/pellamService/updates/map/MapUpdateEx.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

class XMLDevice;

// The candidates to remove on each storage. Both absent for an automotive-OEM unit that keeps its
// maps inside (it gets no removable files at all).
struct PotentialFilesToRemove {
  std::optional<QSet<QString>> internal;
  std::optional<QSet<QString>> sd;
};

class Projection {
 public:
  // The projection of `content` of `update` on the device; `firmwareUpdates` are the device's
  // pending firmware reinstalls. Nothing, with the error, when the device gives no install path
  // for the content (VastelErrorDomain 105, before any other question) or a listing, size, free
  // space or card capacity cannot be read (the device I/O error).
  static std::optional<Projection> projectMapUpdate(const MapUpdateEx& update, const XMLDevice& device,
                                                    const DeviceAgentSource& io, const MapContentExPtr& content,
                                                    const QList<FirmwareUpdate>& firmwareUpdates,
                                                    Error* error = nullptr);
  // The candidates to remove: the update's files to remove in the device's top folders
  // ("Dodoze", ".System", "System", "POI") and every folder below them (but "HELP", "DIAG",
  // "EULA" and "LEX_PKG"), the files of its part numbers to remove, and where the content's
  // additions lie or would go.
  static std::optional<PotentialFilesToRemove> getPotentialFilesToRemove(const XMLDevice& device,
                                                                         const DeviceAgentSource& io,
                                                                         const MapUpdateEx& update,
                                                                         const MapContentEx& content,
                                                                         Error* error = nullptr);
  // Appends every folder below `dirName` (on the SD card when `isSD`), in pre-order, names in
  // listing order sorted by name; false with the listing's error.
  static bool recurseDirectories(DeviceAgent& agent, const QString& dirName, QStringList& output, bool isSD,
                                 Error* error = nullptr);
  // Where an addition goes on the device, in standard form: (internal path, SD path), each null
  // when its folder is not given; both null (with a warning) without a file name or data type.
  static std::pair<QString, QString> buildInstallPathsForAddition(const AdditionalContentEx& addition,
                                                                  const XMLDevice& device);
  static QString standardize(const QString& path);

  const QList<FirmwareUpdate>& existingFirmwareUpdates() const { return mExistingFirmwareUpdates; }
  // A card is present and carries the flag file of an earlier map install.
  bool hasInstalledToSdPreviously() const { return mHasInstalledToSdPreviously; }
  quint64 internalFree() const { return mInternalFree; }
  // Where the map goes on internal storage; none when that cannot be told (only an install to
  // the card may then be tried).
  const std::optional<DeviceDataType>& internalMapDataType() const { return mInternalMapDataType; }
  const QString& internalMapFileName() const { return mInternalMapFileName; }
  bool isSdPresent() const { return mIsSdPresent; }
  quint64 sdTotalSpace() const { return mSdTotalSpace; }
  const QString& primaryLocale() const { return mPrimaryLocale; }
  const QSet<QString>& secondaryLocales() const { return mSecondaryLocales; }
  const MapContentExPtr& mapContent() const { return mMapContent; }
  const QStringList& removableInternalFiles() const { return mRemovableInternalFiles; }
  const QStringList& removableSdFiles() const { return mRemovableSdFiles; }
  quint64 sdFree() const { return mSdFree; }
  quint64 totalSdSize() const { return mTotalSdSize; }
  // The calculated card sizes of the device's card slot.
  quint64 minSdCapacity() const { return mMinSdCapacity; }
  quint64 maxSdCapacity() const { return mMaxSdCapacity; }
  // The content's padding and additions; its map file; the whole content.
  quint64 sizeOfMapAdditions() const { return mSizeOfMapAdditions; }
  quint64 sizeOfMapImage() const { return mSizeOfMapImage; }
  quint64 sizeOfRemovableInternalFiles() const { return mSizeOfRemovableInternalFiles; }
  quint64 sizeOfRemovableSdFiles() const { return mSizeOfRemovableSdFiles; }
  quint64 totalSizeOfMapContent() const { return mTotalSizeOfMapContent; }

  // For the building step (and for tests that state a projection).
  void setExistingFirmwareUpdates(const QList<FirmwareUpdate>& v) { mExistingFirmwareUpdates = v; }
  void setHasInstalledToSdPreviously(bool v) { mHasInstalledToSdPreviously = v; }
  void setInternalFree(quint64 v) { mInternalFree = v; }
  void setInternalMapDataType(const std::optional<DeviceDataType>& v) { mInternalMapDataType = v; }
  void setInternalMapFileName(const QString& v) { mInternalMapFileName = v; }
  void setIsSdPresent(bool v) { mIsSdPresent = v; }
  void setSdTotalSpace(quint64 v) { mSdTotalSpace = v; }
  void setPrimaryLocale(const QString& v) { mPrimaryLocale = v; }
  void setSecondaryLocales(const QSet<QString>& v) { mSecondaryLocales = v; }
  // Also sets the three content sizes from the content.
  void setMapContent(const MapContentExPtr& content);
  void setRemovableInternalFiles(const QStringList& v) { mRemovableInternalFiles = v; }
  void setRemovableSdFiles(const QStringList& v) { mRemovableSdFiles = v; }
  void setSdFree(quint64 v) { mSdFree = v; }
  void setTotalSdSize(quint64 v) { mTotalSdSize = v; }
  void setMinSdCapacity(quint64 v) { mMinSdCapacity = v; }
  void setMaxSdCapacity(quint64 v) { mMaxSdCapacity = v; }
  void setSizeOfMapAdditions(quint64 v) { mSizeOfMapAdditions = v; }
  void setSizeOfMapImage(quint64 v) { mSizeOfMapImage = v; }
  void setSizeOfRemovableInternalFiles(quint64 v) { mSizeOfRemovableInternalFiles = v; }
  void setSizeOfRemovableSdFiles(quint64 v) { mSizeOfRemovableSdFiles = v; }
  void setTotalSizeOfMapContent(quint64 v) { mTotalSizeOfMapContent = v; }

 private:
  QList<FirmwareUpdate> mExistingFirmwareUpdates;
  bool mHasInstalledToSdPreviously = false;
  quint64 mInternalFree = 0;
  std::optional<DeviceDataType> mInternalMapDataType;
  QString mInternalMapFileName;
  bool mIsSdPresent = false;
  quint64 mSdTotalSpace = 0;
  QString mPrimaryLocale;
  QSet<QString> mSecondaryLocales;
  MapContentExPtr mMapContent;
  QStringList mRemovableInternalFiles;
  QStringList mRemovableSdFiles;
  quint64 mSdFree = 0;
  quint64 mTotalSdSize = 0;
  quint64 mMinSdCapacity = 0;
  quint64 mMaxSdCapacity = 0;
  quint64 mSizeOfMapAdditions = 0;
  quint64 mSizeOfMapImage = 0;
  quint64 mSizeOfRemovableInternalFiles = 0;
  quint64 mSizeOfRemovableSdFiles = 0;
  quint64 mTotalSizeOfMapContent = 0;
};

// The flag file on an SD card that an earlier map install to the card left.
inline const QString kSdMapInstallFlagFile = QStringLiteral("Dodoze/qmappupdate.qvd");
