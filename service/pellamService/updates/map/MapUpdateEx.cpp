#include "service/pellamService/updates/map/MapUpdateEx.h"

#include "UtilLib/URLAdditions.h"
#include "core/Shared/Query/SafeJSON.h"
#include "platform/Log.h"
#include "service/pellamService/updates/map/MutableMapUpdateEx.h"

#include <QJsonArray>
#include <QUuid>
#include <mutex>

namespace {

using SafeJSON::safeNumberForKey;
using SafeJSON::safeStringForKey;

constexpr qint64 kUrlTypeDeliverable = 1;
constexpr qint64 kUrlTypeManifest = 2;
constexpr qint64 kUrlTypePreviewImage = 4;

QString text(const QJsonObject& json, const char* key) {
  return safeStringForKey(json, QLatin1String(key)).value_or(QString());
}
bool flag(const QJsonObject& json, const char* key) {
  return safeNumberForKey(json, QLatin1String(key)).value_or(0) != 0;
}
QJsonArray array(const QJsonObject& json, const char* key) { return json.value(QLatin1String(key)).toArray(); }

// The last path component of an address (the name a downloaded file gets).
QString lastPathComponent(const QString& address) {
  const QUrl url(address);
  const QString path = url.isValid() ? url.path() : address;
  return path.section(QLatin1Char('/'), -1);
}

struct DeliverableUrl {
  qint64 type = 0;
  QString url;
  QString md5;
  qint64 size = 0;
};

// The "Urls" entries that give both a type and an address.
QList<DeliverableUrl> urlsOf(const QJsonObject& json) {
  QList<DeliverableUrl> out;
  for (const QJsonValue& value : array(json, "Urls")) {
    const QJsonObject entry = value.toObject();
    const auto type = safeNumberForKey(entry, QStringLiteral("Type"));
    const auto url = safeStringForKey(entry, QStringLiteral("Url"));
    if (!type || !url) continue;
    out.append(
        {qint64(*type), *url, text(entry, "Md5"), qint64(safeNumberForKey(entry, QStringLiteral("Size")).value_or(0))});
  }
  return out;
}

std::optional<QUrl> hostUrl(const QJsonObject& hosts, const char* key) {
  const auto value = safeStringForKey(hosts, QLatin1String(key));
  return value ? safeURLWithString(*value) : std::nullopt;
}

// The size of the content an element replaces: its own, else the first one found among its
// smaller options, depth first; 0 when none.
quint64 replacedSize(const QJsonObject& content) {
  const QJsonObject replaced = content.value(QStringLiteral("ContentToReplace")).toObject();
  const qint64 size = qint64(safeNumberForKey(replaced, QStringLiteral("SizeInBytes")).value_or(0));
  if (size > 0) return quint64(size);
  for (const QJsonValue& smaller : array(content, "SmallerContentOptions")) {
    if (const quint64 found = replacedSize(smaller.toObject())) return found;
  }
  return 0;
}

bool deviceHasDataType(const UnitDescription* device, const QString& name) {
  if (!device || !device->dataTypes) return false;
  for (const UnitDescription::DataType& type : *device->dataTypes) {
    if (type.name == name) return true;
  }
  return false;
}

// The first name of a deliverable file anywhere in a content (its additional, extra and smaller
// contents included) that is not a plain file name; nothing when all are.
std::optional<QString> unsafeDeliverableName(const QJsonObject& content) {
  for (const DeliverableUrl& url : urlsOf(content)) {
    if (url.type == kUrlTypeDeliverable && !isPlainFileName(lastPathComponent(url.url)))
      return lastPathComponent(url.url);
  }
  for (const char* key : {"AdditionalContent", "ExtraContents", "SmallerContentOptions"}) {
    for (const QJsonValue& inner : array(content, key)) {
      if (auto name = unsafeDeliverableName(inner.toObject())) return name;
    }
  }
  return std::nullopt;
}

// The additional content keyed by part number: a later item replaces an earlier one in place.
void addKeyed(QList<AdditionalContentPtr>& list, const std::shared_ptr<AdditionalContentEx>& item) {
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

// --- additional content

std::shared_ptr<AdditionalContentEx> AdditionalContentEx::fromJson(const QJsonObject& json) {
  auto item = std::make_shared<AdditionalContentEx>();
  item->mContentKey = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  item->mPartNumber = text(json, "PartNumber");
  item->mContentType = text(json, "ContentType");
  item->mPartNumberToReplace = text(json, "PartNumberToReplace");
  item->mLocale = text(json, "Locale");
  item->mIsReinstallOnly = flag(json, "IsReinstallOnly");
  for (const DeliverableUrl& url : urlsOf(json)) {
    if (url.type != kUrlTypeDeliverable) continue;
    item->mDeliverablePathOnHost = url.url;
    item->mDeliverableMd5 = url.md5;
    item->mDeliverableFileName = lastPathComponent(url.url);
    item->mFileSize = quint64(std::max<qint64>(url.size, 0));
  }
  if (item->mDeliverablePathOnHost.isEmpty() || item->mPartNumber.isEmpty() || item->mContentType.isEmpty())
    return nullptr;
  if (!isPlainFileName(item->mDeliverableFileName)) {
    DLOG_WARN("Refusing additional content {} with the file name [{}]", item->mPartNumber, item->mDeliverableFileName);
    return nullptr;
  }
  return item;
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

  for (const QJsonValue& value : array(json, "AdditionalContent")) {
    if (auto item = AdditionalContentEx::fromJson(value.toObject())) addKeyed(content->mAdditionalContent, item);
  }
  // Extra contents bring their own additional content and then join as additional content.
  for (const QJsonValue& value : array(json, "ExtraContents")) {
    const QJsonObject extra = value.toObject();
    for (const QJsonValue& inner : array(extra, "AdditionalContent")) {
      if (auto item = AdditionalContentEx::fromJson(inner.toObject())) addKeyed(content->mAdditionalContent, item);
    }
    if (auto item = AdditionalContentEx::fromJson(extra)) {
      const QString type = item->contentType();
      if (type.isEmpty() || type.compare(QLatin1String("SupplementalMaps"), Qt::CaseInsensitive) == 0) {
        item->setContentType(deviceHasDataType(device, QStringLiteral("NMaps")) ? QStringLiteral("NMaps")
                                                                                : QStringLiteral("SupplementalMaps1"));
      } else {
        item->setContentType(QStringLiteral("NMaps"));
      }
      addKeyed(content->mAdditionalContent, item);
    }
  }

  quint64 deliverableBytes = 0;
  quint64 manifestSize = 0;
  for (const DeliverableUrl& url : urlsOf(json)) {
    const quint64 size = quint64(std::max<qint64>(url.size, 0));
    if (url.type == kUrlTypeDeliverable) {
      auto file = std::make_shared<MutableFileInfo>();
      file->setSourceUrl(QUrl(url.url));
      file->setRelativePath(lastPathComponent(url.url));
      file->setFileSizeKB(MutableFileInfo::kilobytesFromBytes(size));
      file->setMd5(url.md5);
      if (!isPlainFileName(file->relativePath())) {
        DLOG_WARN("Refusing map content {} with the file name [{}]", content->mPartNumber, file->relativePath());
        return nullptr;
      }
      content->mDeliverableFiles.append(file);
      deliverableBytes += size;
    } else if (url.type == kUrlTypeManifest) {
      content->mManifestUrl = safeURLWithString(url.url);
      manifestSize = size;
    } else if (url.type == kUrlTypePreviewImage) {
      content->mCoverageImageUrl = safeURLWithString(url.url);
    }
  }
  if (!content->mDeliverableFiles.isEmpty()) {
    content->mFileSize = deliverableBytes;
    content->mSizePadding = kMapFilePadding * quint64(content->mDeliverableFiles.size());
  } else if (content->mManifestUrl) {
    content->mFileSize = manifestSize;
    content->mSizePadding = manifestSize <= kLargeManifestSize ? kMapFilePadding : kLargeManifestPadding;
  } else {
    return nullptr;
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
  return content;
}

QList<std::shared_ptr<AdditionalContentEx>> MapContentEx::additionalContentEx() const {
  QList<std::shared_ptr<AdditionalContentEx>> out;
  for (const AdditionalContentPtr& item : mAdditionalContent) {
    if (auto ex = std::dynamic_pointer_cast<AdditionalContentEx>(item)) out.append(ex);
  }
  return out;
}

// --- computer install

namespace {

struct Hosts {
  QUrl background;
  QUrl foreground;
  QList<QUrl> failover;
};

// Both primary hosts must be given as text; each stands in for the other when it does not
// form a URL.
std::optional<Hosts> hostsOf(const QJsonObject& details) {
  const auto object = SafeJSON::safeObjectForKey(details, QStringLiteral("DownloadHosts"));
  if (!object || !object->isObject()) return std::nullopt;
  const QJsonObject hosts = object->toObject();
  if (!safeStringForKey(hosts, QStringLiteral("BackgroundPrimaryHost")) ||
      !safeStringForKey(hosts, QStringLiteral("ForegroundPrimaryHost")))
    return std::nullopt;
  const auto background = hostUrl(hosts, "BackgroundPrimaryHost");
  const auto foreground = hostUrl(hosts, "ForegroundPrimaryHost");
  Hosts out;
  out.background = background ? *background : foreground.value_or(QUrl());
  out.foreground = foreground ? *foreground : background.value_or(QUrl());
  for (const QJsonValue& value : hosts.value(QStringLiteral("FailoverHosts")).toArray()) {
    if (const auto url = safeURLWithString(value.toVariant())) out.failover.append(*url);
  }
  return out;
}

}  // namespace

std::shared_ptr<ComputerMapUpdateEx> ComputerMapUpdateEx::computerUpdate(const GeneralMapUpdateInfo& info,
                                                                         const QJsonObject& details) {
  if (!info.hasVersion()) return nullptr;
  const auto hosts = hostsOf(details);
  if (!hosts) return nullptr;
  auto update = std::make_shared<ComputerMapUpdateEx>();
  update->mUpdateKey = MapUpdateKey::computerKey(info.productGroup(), info.majorVersion(), info.minorVersion());
  update->mDisplayVersion = info.displayVersion();
  update->mDisplayName = info.displayName();
  update->mDisplayDescription = info.displayDescription().value_or(QStringList());
  update->mEulaUrl = info.eulaUrl();
  update->mIsReinstall = info.isReinstall();
  update->mDownloadHost = hosts->foreground;
  update->mFailoverDownloadHosts = hosts->failover;
  update->mProductKey = info.productKey();
  update->mPartNumber = info.partNumber();
  update->mMapUpdateType = qint32(info.updateType());
  if (const auto manifest = safeStringForKey(details, QStringLiteral("ComputerInstallUrl")))
    update->mManifestURL = safeURLWithString(*manifest);
  return update;
}

// --- map update

std::optional<MapUpdateEx> MapUpdateEx::mapUpdate(const QJsonObject& details, const GeneralMapUpdateInfo& info,
                                                  const UnitDescription* device) {
  if (!info.hasVersion()) return std::nullopt;
  MapUpdateEx update;
  const QJsonArray available = array(details, "AvailableContents");
  for (const QJsonValue& value : available) {
    if (const quint64 size = replacedSize(value.toObject())) {
      update.mTotalFilesToRemoveSize = size;
      break;
    }
  }
  update.mUpdateKey = MapUpdateKey::deviceKey(info.productGroup(), info.majorVersion(), info.minorVersion());
  update.mDisplayVersion = info.displayVersion();

  const auto hosts = hostsOf(details);
  if (!hosts) {
    DLOG_INFO("Map update {} does not provide a download host", update.mUpdateKey.identifier());
    return std::nullopt;
  }
  update.mBackgroundDownloadHost = hosts->background;
  update.mForegroundDownloadHost = hosts->foreground;
  update.mFailoverDownloadHosts = hosts->failover;

  update.mProductKey = info.productKey();
  update.mIsAutoStartAllowed = info.isAutoStartAllowed();
  update.mMapUpdateType = qint32(info.updateType());
  update.mPartNumber = info.partNumber();
  update.mEulaUrl = info.eulaUrl();
  update.mDisplayDescription = info.displayDescription().value_or(QStringList());

  for (const QJsonValue& value : array(details, "FilesToRemove")) {
    const QJsonObject entry = value.toObject();
    update.mTotalFilesToRemoveSize +=
        quint64(std::max<qint64>(qint64(safeNumberForKey(entry, QStringLiteral("SizeInBytes")).value_or(0)), 0));
    const auto identifier = safeStringForKey(entry, QStringLiteral("Identifier"));
    if (!identifier) continue;
    if (flag(entry, "IsFileName")) {
      // Files to remove are deleted on the device: only plain names are acceptable.
      if (!isPlainFileName(*identifier)) {
        DLOG_WARN("Map update {} names the file [{}] to remove; not offered", update.mUpdateKey.identifier(),
                  *identifier);
        return std::nullopt;
      }
      update.mFilesToRemove.append(*identifier);
    } else {
      update.mPartNumbersToRemove.append(*identifier);
    }
  }

  // Deliverables are written to the device under their names: only plain names are acceptable.
  for (const QJsonValue& value : available) {
    if (const auto name = unsafeDeliverableName(value.toObject())) {
      DLOG_WARN("Map update {} carries the file name [{}]; not offered", update.mUpdateKey.identifier(), *name);
      return std::nullopt;
    }
  }
  for (const QJsonValue& value : available) {
    const auto content = MapContentEx::fromJson(value.toObject(), device, QStringLiteral(""));
    if (!content) continue;
    update.mContents.append(content);
    for (const MapContentPtr& smaller : content->smallerRegions()) update.mContents.append(smaller);
  }

  if (SafeJSON::safeObjectForKey(details, QStringLiteral("ComputerInstallUrl")))
    update.mComputerUpdate = ComputerMapUpdateEx::computerUpdate(info, details);

  update.mUpdateName = info.displayName().isNull() ? QStringLiteral("") : info.displayName();
  const MapContentPtr recommended = update.recommendedContent();
  update.mDisplayName =
      recommended && !recommended->displayName().isEmpty() ? recommended->displayName() : update.mUpdateName;

  update.mMapInstallTypes = kMapInstallTypeInstall;
  if (info.isReinstall() && device && device->updateFiles) {
    for (const MapContentPtr& content : update.mContents) {
      QString partNumber = content->partNumber();
      partNumber.remove(QLatin1Char('"'));
      if (device->updateFiles->contains(partNumber)) {
        update.mMapInstallTypes = kMapInstallTypeReinstall;
        break;
      }
    }
  }
  update.mTotalContentSize = recommended ? recommended->totalSizeOfContent() : 0;
  return update;
}

QList<std::shared_ptr<MapContentEx>> MapUpdateEx::contentsEx() const {
  QList<std::shared_ptr<MapContentEx>> out;
  for (const MapContentPtr& content : mContents) {
    if (auto ex = std::dynamic_pointer_cast<MapContentEx>(content)) out.append(ex);
  }
  return out;
}

std::shared_ptr<MapContentEx> MapUpdateEx::recommendedContentEx() const {
  return std::dynamic_pointer_cast<MapContentEx>(recommendedContent());
}

std::shared_ptr<ComputerMapUpdateEx> MapUpdateEx::computerUpdateEx() const {
  return std::dynamic_pointer_cast<ComputerMapUpdateEx>(mComputerUpdate);
}

void registerServiceMapRecordClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    CoderRegistry& registry = CoderRegistry::shared();
    registry.registerSenderClass<MapUpdateEx>();
    registry.registerSenderClass<MutableMapUpdateEx>();
    registry.registerSenderClass<MapContentEx>();
    registry.registerSenderClass<AdditionalContentEx>();
    registry.registerSenderClass<ComputerMapUpdateEx>();
  });
}
