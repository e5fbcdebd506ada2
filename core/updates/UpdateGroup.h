#pragma once
// Everything that can currently be installed on one device, sorted by kind. The update check
// builds a MutableUpdateGroup; copies handed out are UpdateGroup values, and a mutable group is
// written as an UpdateGroup. Collections that are absent read as empty.
//
// Map, watch-app, safety-camera and downloadable-content records belong to the map and content
// features and are held as untyped objects under their update keys; universal maps are held as
// UniversalMap values.

#include "core/updates/FirmwareUpdate.h"
#include "core/updates/InstallRecords.h"
#include "core/updates/UpdateKey.h"
#include "core/updates/UpdateKeys.h"
#include "core/updates/sdcards/SdCardRecords.h"
#include "core/updates/universalmap/UniversalMapRecords.h"
#include "ipc-coder/IPCCoder.h"

#include <QDateTime>
#include <QHash>

class UpdateGroup {
 public:
  static constexpr char kClassName[] = "UpdateGroup";

  using ObjectsByKey = QHash<AnyUpdateKey, QVariant>;
  using FirmwareByKey = QHash<FirmwareUpdateKey, FirmwareUpdate>;
  using LanguagePacksByKey = QHash<LanguagePackUpdateKey, LanguagePackUpdate>;
  using SyncUpdatesByKey = QHash<GenericUpdateKey, SyncUpdate>;

  UpdateGroup() = default;
  // A copy of any group in which missing check dates become the distant past.
  static UpdateGroup withUpdateGroup(const UpdateGroup& group);
  // A group holding only the device id of `group` and the one universal map to update.
  static UpdateGroup withUniversalMap(const UniversalMap& universalMap, const UpdateGroup& group);
  // The same for a map held as an untyped object; a value that holds no UniversalMap gives a
  // group with the device id alone (logged).
  static UpdateGroup withSdCardMap(const QVariant& map, const UpdateGroup& group);
  static UpdateGroup withSdCardMap(const SdCardMap& map, const UpdateGroup& group);

  quint32 deviceId() const { return mDeviceId; }
  const ObjectsByKey& mapUpdates() const { return mMapUpdates; }
  const QDateTime& mapExpirationDate() const { return mMapExpirationDate; }
  const ObjectsByKey& mapReinstalls() const { return mMapReinstalls; }
  const QVariantList& mapsForSale() const { return mMapsForSale; }
  const ObjectsByKey& computerOnlyUpdates() const { return mComputerOnlyUpdates; }
  const ObjectsByKey& computerOnlyReinstalls() const { return mComputerOnlyReinstalls; }
  const ObjectsByKey& computerAndDeviceUpdates() const { return mComputerAndDeviceUpdates; }
  const SyncUpdatesByKey& kinexaQueue() const { return mKinexaQueue; }
  const ObjectsByKey& zantrioAppUpdates() const { return mZantrioAppUpdates; }
  void setZantrioAppUpdates(const ObjectsByKey& v) { mZantrioAppUpdates = v; }
  const FirmwareByKey& recommendedFirmware() const { return mRecommendedFirmware; }
  const FirmwareByKey& optionalFirmware() const { return mOptionalFirmware; }
  const LanguagePacksByKey& languagePacks() const { return mLanguagePacks; }
  const QDateTime& mapCheckDate() const { return mMapCheckDate; }
  const QDateTime& firmwareCheckDate() const { return mFirmwareCheckDate; }
  bool partialMaps() const { return mPartialMaps; }
  const FirmwareByKey& softwareReinstalls() const { return mSoftwareReinstalls; }
  const ObjectsByKey& rejectedMaps() const { return mRejectedMaps; }
  const FirmwareByKey& soundFiles() const { return mSoundFiles; }
  const ObjectsByKey& safetyCameraUpdates() const { return mSafetyCameraUpdates; }
  void setSafetyCameraUpdates(const ObjectsByKey& v) { mSafetyCameraUpdates = v; }
  const ObjectsByKey& dlcUpdates() const { return mDlcUpdates; }
  void setDlcUpdates(const ObjectsByKey& v) { mDlcUpdates = v; }
  const QList<UniversalMap>& universalMapUpdates() const { return mUniversalMapUpdates; }
  const QList<UniversalMap>& universalMapReinstalls() const { return mUniversalMapReinstalls; }

  // Map updates and then reinstalls; a reinstall wins over an update of the same key.
  ObjectsByKey allMaps() const;
  // The keys of every keyed collection in the fixed order; map keys occur more than once.
  QList<AnyUpdateKey> allKeys() const;
  // Bytes of the group's software content: recommended firmware, safety-camera regions and
  // downloadable-content items.
  static quint64 calculateSoftwareUpdateSize(const UpdateGroup& group);
  QString description() const;

  // The byte size of a safety-camera or downloadable-content update (held as an untyped
  // object); the content features register theirs. Unregistered records count 0.
  using ContentSizeFunction = quint64 (*)(const QVariant& update);
  static void registerContentSizeFunction(QMetaType type, ContentSizeFunction function);

  // A copy of a mutable group is an immutable one whose check dates are never missing.
  UpdateGroup copy() const { return *this; }

  bool operator==(const UpdateGroup&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.mDeviceId);
    c.codeMap(s.mMapUpdates);
    c.codeDate(s.mMapExpirationDate);
    c.codeMap(s.mMapReinstalls);
    c.codeArray(s.mMapsForSale);
    c.codeMap(s.mComputerOnlyUpdates);
    c.codeMap(s.mComputerOnlyReinstalls);
    c.codeMap(s.mComputerAndDeviceUpdates);
    c.codeMap(s.mKinexaQueue);
    c.codeMap(s.mZantrioAppUpdates);
    c.codeMap(s.mRecommendedFirmware);
    c.codeMap(s.mOptionalFirmware);
    c.codeMap(s.mLanguagePacks);
    c.codeDate(s.mMapCheckDate);
    c.codeDate(s.mFirmwareCheckDate);
    c.codeBool(s.mPartialMaps);
    c.codeMap(s.mSoftwareReinstalls);
    c.codeMap(s.mRejectedMaps);
    c.codeMap(s.mSoundFiles);
    c.codeMap(s.mSafetyCameraUpdates);
    c.codeMap(s.mDlcUpdates);
    c.codeRecordArray(s.mUniversalMapUpdates);
    c.codeRecordArray(s.mUniversalMapReinstalls);
  }
  void encodeWithCoder(Coder& coder) const { codeFields(*this, coder); }
  static UpdateGroup initWithCoder(Decoder& decoder);

 protected:
  quint32 mDeviceId = 0;
  ObjectsByKey mMapUpdates;
  QDateTime mMapExpirationDate;
  ObjectsByKey mMapReinstalls;
  QVariantList mMapsForSale;
  ObjectsByKey mComputerOnlyUpdates;
  ObjectsByKey mComputerOnlyReinstalls;
  ObjectsByKey mComputerAndDeviceUpdates;
  SyncUpdatesByKey mKinexaQueue;
  ObjectsByKey mZantrioAppUpdates;
  FirmwareByKey mRecommendedFirmware;
  FirmwareByKey mOptionalFirmware;
  LanguagePacksByKey mLanguagePacks;
  QDateTime mMapCheckDate;
  QDateTime mFirmwareCheckDate;
  bool mPartialMaps = false;
  FirmwareByKey mSoftwareReinstalls;
  ObjectsByKey mRejectedMaps;
  FirmwareByKey mSoundFiles;
  ObjectsByKey mSafetyCameraUpdates;
  ObjectsByKey mDlcUpdates;
  QList<UniversalMap> mUniversalMapUpdates;
  QList<UniversalMap> mUniversalMapReinstalls;
};

class MutableUpdateGroup : public UpdateGroup {
 public:
  MutableUpdateGroup() = default;
  explicit MutableUpdateGroup(const UpdateGroup& group) : UpdateGroup(group) {}

  // An immutable copy made with withUpdateGroup (check dates never missing).
  UpdateGroup copy() const { return UpdateGroup::withUpdateGroup(*this); }

  void setDeviceId(quint32 v) { mDeviceId = v; }
  void setMapUpdates(const ObjectsByKey& v) { mMapUpdates = v; }
  void setMapExpirationDate(const QDateTime& v) { mMapExpirationDate = v; }
  void setMapReinstalls(const ObjectsByKey& v) { mMapReinstalls = v; }
  void setMapsForSale(const QVariantList& v) { mMapsForSale = v; }
  void setComputerOnlyUpdates(const ObjectsByKey& v) { mComputerOnlyUpdates = v; }
  void setComputerOnlyReinstalls(const ObjectsByKey& v) { mComputerOnlyReinstalls = v; }
  void setComputerAndDeviceUpdates(const ObjectsByKey& v) { mComputerAndDeviceUpdates = v; }
  void setKinexaQueue(const SyncUpdatesByKey& v) { mKinexaQueue = v; }
  void setRecommendedFirmware(const FirmwareByKey& v) { mRecommendedFirmware = v; }
  void setOptionalFirmware(const FirmwareByKey& v) { mOptionalFirmware = v; }
  void setLanguagePacks(const LanguagePacksByKey& v) { mLanguagePacks = v; }
  void setMapCheckDate(const QDateTime& v) { mMapCheckDate = v; }
  void setFirmwareCheckDate(const QDateTime& v) { mFirmwareCheckDate = v; }
  void setPartialMaps(bool v) { mPartialMaps = v; }
  void setSoftwareReinstalls(const FirmwareByKey& v) { mSoftwareReinstalls = v; }
  void setRejectedMaps(const ObjectsByKey& v) { mRejectedMaps = v; }
  void setSoundFiles(const FirmwareByKey& v) { mSoundFiles = v; }
  void setUniversalMapUpdates(const QList<UniversalMap>& v) { mUniversalMapUpdates = v; }
  void setUniversalMapReinstalls(const QList<UniversalMap>& v) { mUniversalMapReinstalls = v; }

  // Removes every entry under one of the keys from the keyed collections (not from the
  // universal-map arrays, maps for sale, dates, device id or partialMaps).
  void removeUpdatesForKeys(const QList<AnyUpdateKey>& keys);
};

// The distant past that stands for "never checked".
const QDateTime& distantPast();
