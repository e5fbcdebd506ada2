#include "core/updates/Garage.h"

#include "UtilLib/SafeXML.h"
#include "UtilLib/TextValues.h"
#include "UtilLib/URLAdditions.h"
#include "ipc-coder/IPCCoder.h"

namespace {

// The text of the first child of that name; a null string when there is none.
QString childText(const xmlNode* element, const char* name) {
  const xmlNode* child = firstChildElement(element, name);
  return child ? xmlStringValue(child) : QString();
}

std::optional<QUrl> childURL(const xmlNode* element, const char* name) {
  const QString text = childText(element, name);
  if (text.isNull()) return std::nullopt;
  return safeURLWithString(text);
}

}  // namespace

std::optional<GarageItem> GarageItem::fromXMLElement(const xmlNode* element) {
  if (!element) return std::nullopt;
  GarageItem item;
  item.mUpdateKey = GarageUpdateKey(childText(element, "Id"));
  item.mDisplayName = childText(element, "DisplayName");
  const QString description = childText(element, "Description");
  if (!description.isNull()) item.mDisplayDescription = QStringList{description};
  item.mContentType = childText(element, "ContentType");
  const QString updated = childText(element, "UpdatedDate");
  if (!updated.isNull()) {
    QDateTime date = QDateTime::fromString(updated, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    if (date.isValid()) item.mUpdatedDate = date;
  }
  item.mImageURL = childURL(element, "ImageUrl");
  item.mDownloadURL = childURL(element, "DownloadUrl");
  item.mIsFeatured = textBoolValue(childText(element, "IsFeatured"));
  item.mFileSize = quint64(textIntegerValue(childText(element, "FileSize")));
  item.mMd5 = childText(element, "DownloadMd5");
  for (const xmlNode* preview : childElements(firstChildElement(element, "PreviewUrls"))) {
    item.mPreviewPaths.append(xmlStringValue(preview));
  }
  return item;
}

bool GarageItem::isCollection() const {
  return mContentType.compare(QLatin1String("collections"), Qt::CaseInsensitive) == 0 ||
         mContentType.compare(QLatin1String("collection"), Qt::CaseInsensitive) == 0;
}

QString GarageItem::description() const {
  return QStringLiteral("Garage Type:%1, Name:%2, URL:%3")
      .arg(mContentType, mDisplayName, mDownloadURL ? mDownloadURL->toString() : QStringLiteral("(null)"));
}

void GarageItem::encodeWithCoder(Coder& coder) const {
  coder.encodeRecord(mUpdateKey);
  coder.encodeString(mDisplayName);
  coder.encodeStringArray(mDisplayDescription);
  coder.encodeURLString(mEulaUrl);
  coder.encodeDate(mUpdatedDate);
  coder.encodeURLString(mImageURL);
  coder.encodeURLString(mDownloadURL);
  coder.encodeString(mContentType);
  coder.encodeBool(mIsFeatured);
  coder.encodeUint64(mFileSize);
  coder.encodeStringArray(mPreviewPaths);
  coder.codeMap(collectionItems());
}

GarageItem GarageItem::initWithCoder(Decoder& decoder) {
  GarageItem item;
  item.mUpdateKey = decoder.decodeRecord<GarageUpdateKey>();
  item.mDisplayName = decoder.decodeString();
  item.mDisplayDescription = decoder.decodeStringArray();
  item.mEulaUrl = decoder.decodeURLString();
  item.mUpdatedDate = decoder.decodeDate();
  item.mImageURL = decoder.decodeURLString();
  item.mDownloadURL = decoder.decodeURLString();
  item.mContentType = decoder.decodeString();
  item.mIsFeatured = decoder.decodeBool();
  item.mFileSize = decoder.decodeUint64();
  item.mPreviewPaths = decoder.decodeStringArray();
  ItemsByKey members;
  decoder.codeMap(members);
  if (!members.isEmpty()) item.setCollectionItems(members);
  return item;
}

GarageItem::ItemsByIdentifier GarageItem::byIdentifier(const ItemsByKey& items) {
  ItemsByIdentifier out;
  for (auto it = items.cbegin(); it != items.cend(); ++it) out.insert(it.key().identifier(), it.value());
  return out;
}

GarageItem::ItemsByKey GarageItem::byKey(const ItemsByIdentifier& items) {
  ItemsByKey out;
  for (const GarageItem& item : items) out.insert(item.updateKey(), item);
  return out;
}

const GarageItem::ItemsByKey& GarageItem::collectionItems() const {
  static const ItemsByKey kNone;
  return mCollectionItems ? *mCollectionItems : kNone;
}

void GarageItem::setCollectionItems(const ItemsByKey& items) {
  mCollectionItems = std::make_shared<const ItemsByKey>(items);
}

bool operator==(const GarageItem& a, const GarageItem& b) {
  return a.mUpdateKey == b.mUpdateKey && a.mDisplayName == b.mDisplayName &&
         a.mDisplayDescription == b.mDisplayDescription && a.mEulaUrl == b.mEulaUrl &&
         a.mContentType == b.mContentType && a.mUpdatedDate == b.mUpdatedDate && a.mImageURL == b.mImageURL &&
         a.mDownloadURL == b.mDownloadURL && a.mIsFeatured == b.mIsFeatured && a.mFileSize == b.mFileSize &&
         a.mMd5 == b.mMd5 && a.mPreviewPaths == b.mPreviewPaths && a.collectionItems() == b.collectionItems();
}
