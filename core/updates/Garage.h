#pragma once
// The garage catalogue: add-on content items with their keys, and the request and reply that
// ask which items are installed on a device.

#include "core/updates/UpdateKey.h"
#include "ipc-coder/IPCCoder.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

typedef struct _xmlNode xmlNode;

class GarageUpdateKey final : public UpdateKeyBase<GarageUpdateKey> {
 public:
  static constexpr char kClassName[] = "GarageUpdateKey";

  GarageUpdateKey() = default;
  explicit GarageUpdateKey(QString identifier) : mIdentifier(std::move(identifier)) {}

  QString identifier() const override { return mIdentifier; }
  quint64 updateType() const override { return kUpdateTypeGarage; }
  quint64 hash() const override { return stringHash(mIdentifier) + 31; }
  friend bool operator==(const GarageUpdateKey& a, const GarageUpdateKey& b) { return a.mIdentifier == b.mIdentifier; }

  void encodeWithCoder(Coder& coder) const { coder.encodeString(mIdentifier); }
  static GarageUpdateKey initWithCoder(Decoder& decoder) { return GarageUpdateKey(decoder.decodeString()); }

 private:
  QString mIdentifier;
};

class GarageItem {
 public:
  static constexpr char kClassName[] = "GarageItem";

  GarageItem() = default;
  // One "GarageContentItem" element of the catalogue document; nothing for a null element.
  static std::optional<GarageItem> fromXMLElement(const xmlNode* element);

  const GarageUpdateKey& updateKey() const { return mUpdateKey; }
  const QString& displayName() const { return mDisplayName; }
  const QStringList& displayDescription() const { return mDisplayDescription; }
  const std::optional<QUrl>& eulaUrl() const { return mEulaUrl; }
  const QString& contentType() const { return mContentType; }
  const QDateTime& updatedDate() const { return mUpdatedDate; }
  const std::optional<QUrl>& imageURL() const { return mImageURL; }
  const std::optional<QUrl>& downloadURL() const { return mDownloadURL; }
  bool isFeatured() const { return mIsFeatured; }
  quint64 fileSize() const { return mFileSize; }
  // Not coded: an item that crossed the connection has none.
  const QString& md5() const { return mMd5; }
  const QStringList& previewPaths() const { return mPreviewPaths; }
  using ItemsByKey = QHash<GarageUpdateKey, GarageItem>;
  const ItemsByKey& collectionItems() const;
  void setCollectionItems(const ItemsByKey& items);

  // "collection" or "collections", in any letter case.
  bool isCollection() const;
  QString description() const;

  friend bool operator==(const GarageItem& a, const GarageItem& b);

  void encodeWithCoder(Coder& coder) const;
  static GarageItem initWithCoder(Decoder& decoder);

 private:
  GarageUpdateKey mUpdateKey;
  QString mDisplayName;
  QStringList mDisplayDescription;
  std::optional<QUrl> mEulaUrl;
  QString mContentType;
  QDateTime mUpdatedDate;
  std::optional<QUrl> mImageURL;
  std::optional<QUrl> mDownloadURL;
  bool mIsFeatured = false;
  quint64 mFileSize = 0;
  QString mMd5;
  QStringList mPreviewPaths;
  // Members of a collection (held indirectly: an item holds items).
  std::shared_ptr<const QHash<GarageUpdateKey, GarageItem>> mCollectionItems;
};

class PrepareGarageRequest {
 public:
  static constexpr char kClassName[] = "PrepareGarageRequest";

  PrepareGarageRequest() = default;
  PrepareGarageRequest(quint32 unitID, QList<GarageItem> items) : mUnitID(unitID), mGarageItems(std::move(items)) {}

  quint32 unitID() const { return mUnitID; }
  const QList<GarageItem>& garageItems() const { return mGarageItems; }
  void setGarageItems(const QList<GarageItem>& items) { mGarageItems = items; }

  bool operator==(const PrepareGarageRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.mUnitID);
    c.codeRecordArray(s.mGarageItems);
  }
  CODED_RECORD_FROM_FIELDS(PrepareGarageRequest)

 private:
  quint32 mUnitID = 0;
  QList<GarageItem> mGarageItems;
};

class PrepareGarageResponse {
 public:
  static constexpr char kClassName[] = "PrepareGarageResponse";

  PrepareGarageResponse() = default;
  explicit PrepareGarageResponse(QList<GarageItem> installed) : mInstalledGarageItems(std::move(installed)) {}

  const QList<GarageItem>& installedGarageItems() const { return mInstalledGarageItems; }

  bool operator==(const PrepareGarageResponse&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecordArray(s.mInstalledGarageItems);
  }
  CODED_RECORD_FROM_FIELDS(PrepareGarageResponse)

 private:
  QList<GarageItem> mInstalledGarageItems;
};
