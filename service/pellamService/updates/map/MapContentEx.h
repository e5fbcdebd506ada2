#pragma once
// The service's records of one map region (MapContentEx) and of one further file that goes with
// a region (AdditionalContentEx: voices, 3D data, supplementary maps, told apart by their content
// type), with what only the service needs: where to download them, the part numbers they replace
// and, for the region, its manifest and its place in the region tree.
//
// Both are read from the map download details answer and afterwards only read, on any thread;
// code that wants another value makes a mutable copy (MutableMapContentEx,
// MutableAdditionalContentEx), changes it and uses it in place of the record it copied. Copies of
// an addition keep its content key, so they are recognised as the same addition. Over the
// connection both travel as their shared base classes.

#include "core/Shared/Query/ServerUtil.h"
#include "core/updates/map/MapContentRecords.h"
#include "core/updates/map/MapUpdateRecords.h"
#include "service/pellamService/operations/MutableFileInfo.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class DeviceFileLookups;
class MutableAdditionalContentEx;
class MutableMapContentEx;

// Padding reserved per deliverable file, and for contents known only by their manifest.
inline constexpr quint64 kMapFilePadding = 32768;
inline constexpr quint64 kLargeManifestPadding = 1048576;
inline constexpr quint64 kLargeManifestSize = 104857600;

// A file name with `extension` in place of its own (a leading dot starts no extension).
QString fileNameWithExtension(const QString& name, const QString& extension);

class AdditionalContentEx : public AdditionalContent {
 public:
  AdditionalContentEx() = default;
  AdditionalContentEx(const AdditionalContentEx&) = default;
  AdditionalContentEx& operator=(const AdditionalContentEx&) = default;
  // One addition object; nothing unless it gives a deliverable ("Urls" entry of type 1), a part
  // number and a content type, or when the deliverable's file name is not a plain file name. The
  // file size is the deliverable's, else the manifest's (type 2). The content key is a fresh
  // random identifier.
  static std::shared_ptr<AdditionalContentEx> fromJson(const QJsonObject& json);

  const QString& partNumber() const { return mPartNumber; }
  const QString& partNumberToReplace() const { return mPartNumberToReplace; }
  const QString& locale() const { return mLocale; }
  // The address of the deliverable as the answer gives it, resolved against a download host.
  const QString& deliverablePathOnHost() const { return mDeliverablePathOnHost; }
  const QString& deliverableMd5() const { return mDeliverableMd5; }
  const std::optional<QUrl>& manifestUrl() const { return mManifestUrl; }

  // The file name the addition gets on the device: the file base of the first writable entry of
  // the device's data type named by the content type (else the deliverable's name), with that
  // entry's extension in place of its own unless the data type is named "ASR" (any case). Null
  // when the device has no such entry.
  virtual QString buildFileName(const DeviceFileLookups& device) const;

  // A copy of the same class with the same content key.
  virtual std::shared_ptr<AdditionalContentEx> copy() const;
  std::shared_ptr<MutableAdditionalContentEx> mutableCopy() const;

  // "Part: <part number>, Filename: <deliverable file name>"
  QString description() const;

 protected:
  QString mPartNumber;
  QString mPartNumberToReplace;
  QString mLocale;
  QString mDeliverablePathOnHost;
  QString mDeliverableMd5;
  std::optional<QUrl> mManifestUrl;
};
using AdditionalContentExPtr = std::shared_ptr<AdditionalContentEx>;

class MutableAdditionalContentEx : public AdditionalContentEx {
 public:
  MutableAdditionalContentEx() = default;
  explicit MutableAdditionalContentEx(const AdditionalContentEx& other) : AdditionalContentEx(other) {}

  void setPartNumber(const QString& v) { mPartNumber = v; }
  void setPartNumberToReplace(const QString& v) { mPartNumberToReplace = v; }
  void setLocale(const QString& v) { mLocale = v; }
  void setDeliverablePathOnHost(const QString& v) { mDeliverablePathOnHost = v; }
  void setDeliverableMd5(const QString& v) { mDeliverableMd5 = v; }
  void setManifestUrl(const std::optional<QUrl>& v) { mManifestUrl = v; }

  // A changed addition keeps the deliverable file name it was given.
  QString buildFileName(const DeviceFileLookups& device) const override;
  std::shared_ptr<AdditionalContentEx> copy() const override;
};

class MapContentEx : public MapContent {
 public:
  MapContentEx() = default;
  MapContentEx(const MapContentEx&) = default;
  MapContentEx& operator=(const MapContentEx&) = default;
  // One content object ("AvailableContents", "SmallerContentOptions" or "ExtraContents" entry);
  // nothing when it yields neither a manifest nor a deliverable, or when a deliverable's file
  // name is not a plain file name. `device` (may be none) decides the type of extra contents and
  // names the unit in log lines; `parentPartNumber` is "" for a region listed directly in the
  // update, the parent's part number for a smaller region and null for an extra content.
  static std::shared_ptr<MapContentEx> fromJson(const QJsonObject& json, const UnitDescription* device,
                                                const QString& parentPartNumber);

  const QString& partNumberToReplace() const { return mPartNumberToReplace; }
  const QString& contentType() const { return mContentType; }
  const QString& parentPartNumber() const { return mParentPartNumber; }
  const std::optional<QUrl>& manifestUrl() const { return mManifestUrl; }
  // The files to download ("Urls" entries of type 1), in answer order.
  const QList<std::shared_ptr<MutableFileInfo>>& deliverableFiles() const { return mDeliverableFiles; }
  // The additional content and the smaller regions as the service's records.
  QList<AdditionalContentExPtr> additionalContentEx() const;
  QList<std::shared_ptr<MapContentEx>> smallerRegionsEx() const;

  // A copy whose additions are copied one by one (with their keys); the smaller regions and
  // deliverables are the same objects.
  virtual std::shared_ptr<MapContentEx> copy() const;
  // A changeable copy holding the same additions, smaller regions and deliverables.
  std::shared_ptr<MutableMapContentEx> mutableCopy() const;

 protected:
  QString mPartNumberToReplace;
  QString mContentType;
  QString mParentPartNumber;
  std::optional<QUrl> mManifestUrl;
  QList<std::shared_ptr<MutableFileInfo>> mDeliverableFiles;
};
using MapContentExPtr = std::shared_ptr<MapContentEx>;

class MutableMapContentEx : public MapContentEx {
 public:
  MutableMapContentEx() = default;
  explicit MutableMapContentEx(const MapContentEx& other) : MapContentEx(other) {}

  void setPartNumberToReplace(const QString& v) { mPartNumberToReplace = v; }
  void setContentType(const QString& v) { mContentType = v; }
  void setParentPartNumber(const QString& v) { mParentPartNumber = v; }
  void setManifestUrl(const std::optional<QUrl>& v) { mManifestUrl = v; }
  void setDeliverableFiles(const QList<std::shared_ptr<MutableFileInfo>>& v) { mDeliverableFiles = v; }

  // An unchangeable record with every field of this one (members shared).
  std::shared_ptr<MapContentEx> copy() const override;
};
