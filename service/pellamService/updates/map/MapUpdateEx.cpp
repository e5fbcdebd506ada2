#include "service/pellamService/updates/map/MapUpdateEx.h"

#include "UtilLib/URLAdditions.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/Log.h"
#include "service/pellamService/updates/map/MapJson.h"
#include "service/pellamService/updates/map/MutableMapUpdateEx.h"

#include <QSet>
#include <mutex>

using namespace mapjson;

namespace {

std::optional<QUrl> hostUrl(const QJsonObject& hosts, const char* key) {
  const auto value = SafeJSON::safeStringForKey(hosts, QLatin1String(key));
  return value ? safeURLWithString(*value) : std::nullopt;
}

// Downloads come from https, or plain http from the computer itself (the local simulator).
bool isSecureAddress(const QUrl& url) { return ServerUtil::isAcceptableOverride(url); }

// An address of the answer is either relative (to a download host) or secure.
bool isSecureDownloadAddress(const QString& address) {
  const QUrl url(address.trimmed());
  return url.isRelative() || isSecureAddress(url);
}

struct Hosts {
  QUrl background;
  QUrl foreground;
  QList<QUrl> failover;
};

enum class HostProblem { Missing, Insecure };

// Both primary hosts must be given as text; each stands in for the other when it does not form
// a URL. Failover hosts that form no URL are skipped.
std::optional<Hosts> hostsOf(const QJsonObject& details, HostProblem* problem) {
  *problem = HostProblem::Missing;
  const auto object = SafeJSON::safeObjectForKey(details, QStringLiteral("DownloadHosts"));
  if (!object || !object->isObject()) return std::nullopt;
  const QJsonObject hosts = object->toObject();
  if (!SafeJSON::safeStringForKey(hosts, QStringLiteral("BackgroundPrimaryHost")) ||
      !SafeJSON::safeStringForKey(hosts, QStringLiteral("ForegroundPrimaryHost")))
    return std::nullopt;
  const auto background = hostUrl(hosts, "BackgroundPrimaryHost");
  const auto foreground = hostUrl(hosts, "ForegroundPrimaryHost");
  Hosts out;
  out.background = background ? *background : foreground.value_or(QUrl());
  out.foreground = foreground ? *foreground : background.value_or(QUrl());
  for (const QJsonValue& value : array(hosts, "FailoverHosts")) {
    if (const auto url = safeURLWithString(value.toVariant())) out.failover.append(*url);
  }
  QList<QUrl> all = out.failover;
  all << out.background << out.foreground;
  for (const QUrl& url : all) {
    if (url.isEmpty() || isSecureAddress(url)) continue;
    *problem = HostProblem::Insecure;
    DLOG_WARN("The download host {} is neither https nor on this computer", url.toString(QUrl::RemoveUserInfo));
    return std::nullopt;
  }
  return out;
}

// The first thing of a content (its additional, extra and smaller contents included) that no
// update may carry: a deliverable whose file name is not a plain file name, or a download
// address that is neither relative nor secure. Nothing when there is none.
std::optional<QString> refusalOf(const QJsonObject& content) {
  for (const UrlEntry& url : urlsOf(content)) {
    if (url.type != kUrlTypeDeliverable && url.type != kUrlTypeManifest) continue;
    if (!isSecureDownloadAddress(url.url))
      return QStringLiteral("the download address [%1], which is neither https nor on this computer,").arg(url.url);
    if (url.type == kUrlTypeDeliverable && !isPlainFileName(lastPathComponent(url.url)))
      return QStringLiteral("the file name [%1]").arg(lastPathComponent(url.url));
  }
  for (const char* key : {"AdditionalContent", "ExtraContents", "SmallerContentOptions"}) {
    for (const QJsonValue& inner : array(content, key)) {
      if (auto refusal = refusalOf(inner.toObject())) return refusal;
    }
  }
  return std::nullopt;
}

// A key names one folder of the map cache: one path component without control characters.
bool isSafeFolderName(const QString& name) {
  if (!isPlainFileName(name)) return false;
  return std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

}  // namespace

// --- computer install

std::shared_ptr<ComputerMapUpdateEx> ComputerMapUpdateEx::computerUpdate(const GeneralMapUpdateInfo& info,
                                                                         const QJsonObject& details) {
  if (!info.hasVersion()) return nullptr;
  std::shared_ptr<ComputerMapUpdateEx> update(new ComputerMapUpdateEx);
  update->mUpdateKey = MapUpdateKey::computerKey(info.productGroup(), info.majorVersion(), info.minorVersion());
  update->mDisplayVersion = info.displayVersion();
  update->mDisplayName = info.displayName();
  HostProblem problem;
  const auto hosts = hostsOf(details, &problem);
  if (!hosts) {
    if (problem == HostProblem::Missing)
      DLOG_INFO("Map update {} does not provide a download host", update->mUpdateKey.identifier());
    return nullptr;
  }
  update->mDownloadHost = hosts->foreground;
  update->mFailoverDownloadHosts = hosts->failover;
  update->mProductKey = info.productKey();
  update->mPartNumber = info.partNumber();
  update->mEulaUrl = info.eulaUrl();
  if (const auto manifest = SafeJSON::safeStringForKey(details, QStringLiteral("ComputerInstallUrl")))
    update->mManifestURL = safeURLWithString(*manifest);
  update->mMapUpdateType = qint32(info.updateType());
  update->mIsReinstall = info.isReinstall();
  return update;
}

// --- map update

qint64 MapUpdateEx::getReplacementContentSize(const QJsonObject& details) {
  for (const QJsonValue& value : array(details, "AvailableContents")) {
    if (const qint64 size = getReplacementContentSizeOfSmallerContent(value.toObject())) return size;
  }
  return 0;
}

qint64 MapUpdateEx::getReplacementContentSizeOfSmallerContent(const QJsonObject& content) {
  const QJsonObject replaced = content.value(QStringLiteral("ContentToReplace")).toObject();
  const qint64 size = SafeJSON::safeIntegerForKey<qint64>(replaced, QStringLiteral("SizeInBytes")).value_or(0);
  if (size > 0) return size;
  for (const QJsonValue& smaller : array(content, "SmallerContentOptions")) {
    const qint64 found = getReplacementContentSizeOfSmallerContent(smaller.toObject());
    if (found > 0) return found;
  }
  return 0;
}

std::optional<MapUpdateEx> MapUpdateEx::mapUpdate(const QJsonObject& details, const GeneralMapUpdateInfo& info,
                                                  const UnitDescription* device) {
  if (!info.hasVersion()) return std::nullopt;
  DLOG_INFO("MapUpdateEx Flow: MapUpdateEx json factory method");
  MapUpdateEx update;
  update.mTotalFilesToRemoveSize = quint64(getReplacementContentSize(details));
  update.mUpdateKey = MapUpdateKey::deviceKey(info.productGroup(), info.majorVersion(), info.minorVersion());
  update.mDisplayVersion = info.displayVersion();
  const QString identifier = update.mUpdateKey.identifier();
  if (!isSafeFolderName(identifier)) {
    DLOG_WARN("Map update [{}] does not name one folder of the map cache; not offered", identifier);
    return std::nullopt;
  }

  HostProblem problem;
  const auto hosts = hostsOf(details, &problem);
  if (!hosts) {
    if (problem == HostProblem::Missing) DLOG_INFO("Map update {} does not provide a download host", identifier);
    else DLOG_WARN("Map update {} is not offered", identifier);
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
    update.mTotalFilesToRemoveSize += quint64(
        std::max<qint64>(SafeJSON::safeIntegerForKey<qint64>(entry, QStringLiteral("SizeInBytes")).value_or(0), 0));
    const auto name = SafeJSON::safeStringForKey(entry, QStringLiteral("Identifier"));
    if (!name) continue;
    if (flag(entry, "IsFileName")) {
      // Files to remove are deleted on the device: only plain names are acceptable.
      if (!isPlainFileName(*name)) {
        DLOG_WARN("Map update {} names the file [{}] to remove; not offered", identifier, *name);
        return std::nullopt;
      }
      update.mFilesToRemove.append(*name);
    } else {
      update.mPartNumbersToRemove.append(*name);
    }
  }

  const QJsonArray available = array(details, "AvailableContents");
  for (const QJsonValue& value : available) {
    if (const auto refusal = refusalOf(value.toObject())) {
      DLOG_WARN("Map update {} carries {}; not offered", identifier, *refusal);
      return std::nullopt;
    }
  }
  if (const auto computerUrl = SafeJSON::safeStringForKey(details, QStringLiteral("ComputerInstallUrl"));
      computerUrl && !isSecureDownloadAddress(*computerUrl)) {
    DLOG_WARN(
        "Map update {} installs to the computer from [{}], which is neither https nor on this computer; "
        "not offered",
        identifier, *computerUrl);
    return std::nullopt;
  }

  for (const QJsonValue& value : available) {
    const auto content = MapContentEx::fromJson(value.toObject(), device, QStringLiteral(""));
    if (!content) continue;
    update.mContents.append(content);
    for (const MapContentPtr& smaller : content->smallerRegions()) update.mContents.append(smaller);
  }
  DLOG_INFO("MapUpdateEx Flow: MapUpdateEx factory method updated contents for {}", identifier);

  if (SafeJSON::safeObjectForKey(details, QStringLiteral("ComputerInstallUrl")))
    update.mComputerUpdate = ComputerMapUpdateEx::computerUpdate(info, details);

  update.mUpdateName = info.displayName().isNull() ? QStringLiteral("") : info.displayName();
  const MapContentPtr recommended = update.recommendedContent();
  update.mDisplayName =
      recommended && !recommended->displayName().isEmpty() ? recommended->displayName() : update.mUpdateName;

  QSet<QString> offered;
  for (const MapContentPtr& content : update.mContents) {
    QString partNumber = content->partNumber();
    offered.insert(partNumber.remove(QLatin1Char('"')));
  }
  bool installed = false;
  if (device && device->updateFiles) {
    for (auto it = device->updateFiles->cbegin(); it != device->updateFiles->cend() && !installed; ++it)
      installed = offered.contains(it.key());
  }
  update.mMapInstallTypes = info.isReinstall() && installed ? kMapInstallTypeReinstall : kMapInstallTypeInstall;
  update.mTotalContentSize = recommended ? recommended->totalSizeOfContent() : 0;
  return update;
}

QList<MapContentExPtr> MapUpdateEx::contentsEx() const {
  QList<MapContentExPtr> out;
  for (const MapContentPtr& content : mContents) {
    if (auto ex = std::dynamic_pointer_cast<MapContentEx>(content)) out.append(ex);
  }
  return out;
}

MapContentExPtr MapUpdateEx::rootContentEx() const { return std::dynamic_pointer_cast<MapContentEx>(rootContent()); }

MapContentExPtr MapUpdateEx::recommendedContentEx() const {
  return std::dynamic_pointer_cast<MapContentEx>(recommendedContent());
}

QString MapUpdateEx::recommendedContentPartNumber() const {
  const MapContentPtr recommended = recommendedContent();
  return recommended ? recommended->partNumber() : QString();
}

std::shared_ptr<ComputerMapUpdateEx> MapUpdateEx::computerUpdateEx() const {
  return std::dynamic_pointer_cast<ComputerMapUpdateEx>(mComputerUpdate);
}

namespace {

// A copy of the content (of its own class) with the recommended flag set so.
MapContentPtr remarked(const MapContentPtr& content, bool recommended) {
  if (!content || content->isRecommended() == recommended) return content;
  MapContentPtr copy;
  if (const auto ex = std::dynamic_pointer_cast<MapContentEx>(content)) copy = ex->mutableCopy();
  else copy = std::make_shared<MapContent>(*content);
  copy->setIsRecommended(recommended);
  return copy;
}

}  // namespace

void MapUpdateEx::setInstalledPartNumber(const QString& partNumber) {
  mMapInstallTypes = kMapInstallTypeReinstall;
  const MapContentPtr root = rootContent();
  if (!root) return;
  if (partNumber == root->partNumber()) {
    clearRecommendedContent();
    return;
  }
  QList<MapContentPtr> smaller;
  for (const MapContentPtr& region : root->smallerRegions()) {
    if (region) smaller.append(region);
  }
  for (MapContentPtr& content : mContents) {
    if (!content || !smaller.contains(content)) continue;
    content = remarked(content, content->partNumber() == partNumber);
  }
}

void MapUpdateEx::clearRecommendedContent() {
  for (MapContentPtr& content : mContents) content = remarked(content, false);
}

MapUpdateEx MapUpdateEx::copy() const {
  DLOG_INFO("MapUpdateEx Flow: MapUpdateEx copyWithZone updated contents for {}", mUpdateKey.identifier());
  return MapUpdateEx(*this);
}

void registerServiceMapRecordClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    CoderRegistry& registry = CoderRegistry::shared();
    registry.registerSenderClass<MapUpdateEx>();
    registry.registerSenderClass<MutableMapUpdateEx>();
    registry.registerSenderClass<MapContentEx>();
    registry.registerSenderClass<MutableMapContentEx>();
    registry.registerSenderClass<AdditionalContentEx>();
    registry.registerSenderClass<MutableAdditionalContentEx>();
    registry.registerSenderClass<ComputerMapUpdateEx>();
  });
}
