#include "service/pellamService/updates/map/MapContentEx.h"

#include "UtilLib/URLAdditions.h"
#include "platform/Log.h"
#include "service/pellamService/devices/DeviceFileLookups.h"
#include "service/pellamService/updates/map/MapJson.h"

#include <QMap>
#include <QUuid>

using namespace mapjson;

namespace {

bool deviceHasDataType(const UnitDescription* device, const QString& name) {
  if (!device || !device->dataTypes) return false;
  for (const UnitDescription::DataType& type : *device->dataTypes) {
    if (type.name == name) return true;
  }
  return false;
}

// Additions keyed by part number: a later one replaces an earlier one in its place.
void addKeyed(QList<AdditionalContentPtr>& list, const AdditionalContentExPtr& item) {
  for (AdditionalContentPtr& existing : list) {
    const auto* ex = dynamic_cast<const AdditionalContentEx*>(existing.get());
    if (ex && ex->partNumber() == item->partNumber()) {
      existing = item;
      return;
    }
  }
  list.append(item);
}

}  // namespace

QString fileNameWithExtension(const QString& name, const QString& extension) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString base = dot > 0 ? name.left(dot) : name;
  return base + QLatin1Char('.') + extension;
}

// --- additional content

std::shared_ptr<AdditionalContentEx> AdditionalContentEx::fromJson(const QJsonObject& json) {
  auto item = std::make_shared<AdditionalContentEx>();
  item->mContentKey = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  item->mPartNumber = text(json, "PartNumber");
  item->mContentType = text(json, "ContentType");
  item->mPartNumberToReplace = text(json, "PartNumberToReplace");
  item->mLocale = text(json, "Locale");
  quint64 manifestSize = 0;
  for (const UrlEntry& url : urlsOf(json)) {
    if (url.type == kUrlTypeManifest) {
      item->mManifestUrl = safeURLWithString(url.url);
      manifestSize = url.sizeInBytes();
    } else if (url.type == kUrlTypeDeliverable) {
      item->mDeliverablePathOnHost = url.url;
      item->mDeliverableFileName = lastPathComponent(url.url);
      item->mDeliverableMd5 = url.md5;
      item->mFileSize = url.sizeInBytes();
    }
  }
  if (item->mFileSize == 0) item->mFileSize = manifestSize;
  item->mIsReinstallOnly = flag(json, "IsReinstallOnly");
  if (item->mDeliverablePathOnHost.isEmpty() || item->mPartNumber.isEmpty() || item->mContentType.isEmpty())
    return nullptr;
  if (!isPlainFileName(item->mDeliverableFileName)) {
    DLOG_WARN("Refusing additional content {} with the file name [{}]", item->mPartNumber, item->mDeliverableFileName);
    return nullptr;
  }
  return item;
}

QString AdditionalContentEx::buildFileName(const DeviceFileLookups& device) const {
  const DataTypesByName types = device.nameToDataTypes();
  const auto container = types.constFind(mContentType);
  if (container == types.constEnd()) return {};
  const auto entry = container->firstInput();
  if (!entry) return {};
  QString name = entry->fileBase().isEmpty() ? lastPathComponent(mDeliverablePathOnHost) : entry->fileBase();
  if (!entry->fileExtension().isEmpty() && container->name().compare(QLatin1String("ASR"), Qt::CaseInsensitive) != 0)
    name = fileNameWithExtension(name, entry->fileExtension());
  return name;
}

std::shared_ptr<AdditionalContentEx> AdditionalContentEx::copy() const {
  return std::make_shared<AdditionalContentEx>(*this);
}

std::shared_ptr<MutableAdditionalContentEx> AdditionalContentEx::mutableCopy() const {
  return std::make_shared<MutableAdditionalContentEx>(*this);
}

QString AdditionalContentEx::description() const {
  return QStringLiteral("Part: %1, Filename: %2").arg(mPartNumber, mDeliverableFileName);
}

QString MutableAdditionalContentEx::buildFileName(const DeviceFileLookups&) const { return mDeliverableFileName; }

std::shared_ptr<AdditionalContentEx> MutableAdditionalContentEx::copy() const {
  return std::make_shared<MutableAdditionalContentEx>(*this);
}

// --- content

std::shared_ptr<MapContentEx> MapContentEx::fromJson(const QJsonObject& json, const UnitDescription* device,
                                                     const QString& parentPartNumber) {
  auto content = std::make_shared<MapContentEx>();
  content->mParentPartNumber = parentPartNumber;
  content->mPartNumber = text(json, "PartNumber");
  content->mPartNumberToReplace = text(json, "PartNumberToReplace");
  content->mDisplayName = text(json, "DisplayName");
  content->mContentType = text(json, "ContentType");
  content->mIsRecommended = flag(json, "IsRecommended");

  QList<AdditionalContentPtr> additions;
  for (const QJsonValue& value : array(json, "AdditionalContent")) {
    if (auto item = AdditionalContentEx::fromJson(value.toObject())) addKeyed(additions, item);
  }
  // An extra content brings the additions of its own region, then joins as an addition itself,
  // of type "NMaps" unless it is a supplementary map for a device without that data type.
  for (const QJsonValue& value : array(json, "ExtraContents")) {
    QJsonObject extra = value.toObject();
    if (const auto region = fromJson(extra, device, QString())) {
      for (const AdditionalContentPtr& item : region->additionalContent()) {
        if (auto ex = std::dynamic_pointer_cast<AdditionalContentEx>(item)) addKeyed(additions, ex);
      }
    }
    const auto type = SafeJSON::safeStringForKey(extra, QStringLiteral("ContentType"));
    const bool supplemental = !type || type->compare(QLatin1String("SupplementalMaps"), Qt::CaseInsensitive) == 0;
    const bool nMaps = !supplemental || deviceHasDataType(device, QStringLiteral("NMaps"));
    extra.insert(QStringLiteral("ContentType"), nMaps ? QStringLiteral("NMaps") : QStringLiteral("SupplementalMaps1"));
    if (auto item = AdditionalContentEx::fromJson(extra)) addKeyed(additions, item);
  }
  content->mAdditionalContent = additions;

  quint64 deliverableBytes = 0;
  quint64 manifestSize = 0;
  for (const UrlEntry& url : urlsOf(json)) {
    if (url.type == kUrlTypeDeliverable) {
      auto file = std::make_shared<MutableFileInfo>();
      const std::optional<QUrl> source = safeURLWithString(url.url);
      file->setSourceUrl(source.value_or(QUrl()));
      file->setRelativePath(source ? source->path().section(QLatin1Char('/'), -1) : QString());
      if (url.size) {
        file->setFileSizeKB(MutableFileInfo::kilobytesFromBytes(url.sizeInBytes()));
        deliverableBytes += url.sizeInBytes();
      }
      file->setMd5(url.md5);
      if (!isPlainFileName(file->relativePath())) {
        DLOG_WARN("Refusing map content {} with the file name [{}]", content->mPartNumber, file->relativePath());
        return nullptr;
      }
      content->mDeliverableFiles.append(file);
    } else if (url.type == kUrlTypeManifest) {
      content->mManifestUrl = safeURLWithString(url.url);
      if (url.size) manifestSize = url.sizeInBytes();
    } else if (url.type == kUrlTypeCoverageImage) {
      content->mCoverageImageUrl = safeURLWithString(url.url);
    }
  }
  if (!content->mDeliverableFiles.isEmpty()) {
    content->mFileSize = deliverableBytes;
    content->mSizePadding = kMapFilePadding * quint64(content->mDeliverableFiles.size());
  } else if (content->mManifestUrl) {
    content->mFileSize = manifestSize;
    content->mSizePadding = manifestSize <= kLargeManifestSize ? kMapFilePadding : kLargeManifestPadding;
  }

  for (const QJsonValue& value : array(json, "SmallerContentOptions")) {
    const QJsonObject smaller = value.toObject();
    if (auto region = fromJson(smaller, device, content->mPartNumber)) {
      content->mSmallerRegions.append(region);
    } else {
      DLOG_WARN("Ignoring smaller region part # [{}] of [{} ({})]{}", text(smaller, "PartNumber"), content->mPartNumber,
                content->mDisplayName, device ? QStringLiteral(": [%1]").arg(device->unitId) : QString());
    }
  }
  if (content->mDeliverableFiles.isEmpty() && !content->mManifestUrl) return nullptr;
  return content;
}

QList<AdditionalContentExPtr> MapContentEx::additionalContentEx() const {
  QList<AdditionalContentExPtr> out;
  for (const AdditionalContentPtr& item : mAdditionalContent) {
    if (auto ex = std::dynamic_pointer_cast<AdditionalContentEx>(item)) out.append(ex);
  }
  return out;
}

QList<MapContentExPtr> MapContentEx::smallerRegionsEx() const {
  QList<MapContentExPtr> out;
  for (const MapContentPtr& region : mSmallerRegions) {
    if (auto ex = std::dynamic_pointer_cast<MapContentEx>(region)) out.append(ex);
  }
  return out;
}

std::shared_ptr<MapContentEx> MapContentEx::copy() const {
  auto out = std::make_shared<MapContentEx>(*this);
  out->mAdditionalContent.clear();
  for (const AdditionalContentPtr& item : mAdditionalContent) {
    const auto ex = std::dynamic_pointer_cast<AdditionalContentEx>(item);
    out->mAdditionalContent.append(ex ? ex->copy() : item);
  }
  return out;
}

std::shared_ptr<MutableMapContentEx> MapContentEx::mutableCopy() const {
  return std::make_shared<MutableMapContentEx>(*this);
}

std::shared_ptr<MapContentEx> MutableMapContentEx::copy() const { return std::make_shared<MapContentEx>(*this); }
