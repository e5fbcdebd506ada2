#include "core/updates/map/MapUpdateRecords.h"

#include "UtilLib/DateAdditions.h"
#include "UtilLib/URLAdditions.h"
#include "core/Shared/Query/SafeJSON.h"
#include "ipc-coder/IPCCoder.h"

#include <QJsonArray>

namespace {

// Element-wise equality of pointer lists (two null elements are equal).
template <typename P>
bool samePointees(const QList<std::shared_ptr<P>>& a, const QList<std::shared_ptr<P>>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (!a[i] || !b[i]) {
      if (a[i] || b[i]) return false;
      continue;
    }
    if (!(*a[i] == *b[i])) return false;
  }
  return true;
}

}  // namespace

namespace {

quint64 hashStep(quint64 hash, quint64 value) { return hash * 31 + value; }

QString versionText(quint64 major, quint64 minor) { return QStringLiteral("%1.%2").arg(major).arg(minor); }

}  // namespace

// --- key

MapUpdateKey MapUpdateKey::deviceKey(const QString& group, quint64 major, quint64 minor) {
  return MapUpdateKey(kUpdateTypeDeviceMap, group, major, minor);
}

MapUpdateKey MapUpdateKey::computerKey(const QString& group, quint64 major, quint64 minor) {
  return MapUpdateKey(kUpdateTypeComputerMap, group, major, minor);
}

QString MapUpdateKey::identifier() const {
  return QStringLiteral("%1.%2.%3").arg(mGroupCode).arg(mMajorVersion).arg(mMinorVersion);
}

quint64 MapUpdateKey::hash() const {
  quint64 hash = 1;
  hash = hashStep(hash, mUpdateType);
  hash = hashStep(hash, stringHash(mGroupCode));
  hash = hashStep(hash, mMajorVersion);
  return hashStep(hash, mMinorVersion);
}

// --- content

quint64 MapContent::totalSizeOfContent() const {
  quint64 total = mSizePadding + mFileSize;
  for (const AdditionalContentPtr& item : mAdditionalContent) {
    if (item) total += item->fileSize();
  }
  return total;
}

MapContent MapContent::copy() const {
  MapContent out(*this);
  out.mAdditionalContent.clear();
  for (const AdditionalContentPtr& item : mAdditionalContent) {
    out.mAdditionalContent.append(item ? std::make_shared<AdditionalContent>(item->copy()) : nullptr);
  }
  return out;
}

bool operator==(const MapContent& a, const MapContent& b) {
  return a.mPartNumber == b.mPartNumber && a.mDisplayName == b.mDisplayName &&
         a.mCoverageImageUrl == b.mCoverageImageUrl && samePointees(a.mSmallerRegions, b.mSmallerRegions) &&
         a.mFileSize == b.mFileSize && a.mIsRecommended == b.mIsRecommended &&
         samePointees(a.mAdditionalContent, b.mAdditionalContent) && a.mSizePadding == b.mSizePadding;
}

// --- map update

MapContentPtr MapUpdate::rootContent() const { return mContents.isEmpty() ? nullptr : mContents.first(); }

MapContentPtr MapUpdate::recommendedContent() const {
  for (const MapContentPtr& content : mContents) {
    if (content && content->isRecommended()) return content;
  }
  return rootContent();
}

bool MapUpdate::canChangeRegion() const {
  const MapContentPtr root = rootContent();
  const MapContentPtr recommended = recommendedContent();
  if (!root || !recommended) return false;
  return recommended->partNumber() != root->partNumber() && isReinstall();
}

QString MapUpdate::description() const { return QStringLiteral("%1 %2").arg(mDisplayName, mDisplayVersion); }

bool operator==(const MapUpdate& a, const MapUpdate& b) {
  const bool sameComputerUpdate = (!a.mComputerUpdate && !b.mComputerUpdate) ||
                                  (a.mComputerUpdate && b.mComputerUpdate && *a.mComputerUpdate == *b.mComputerUpdate);
  return a.mUpdateKey == b.mUpdateKey && a.mUpdateName == b.mUpdateName && a.mDisplayName == b.mDisplayName &&
         a.mDisplayVersion == b.mDisplayVersion && a.mDisplayDescription == b.mDisplayDescription &&
         a.mEulaUrl == b.mEulaUrl && sameComputerUpdate && a.mProductKey == b.mProductKey &&
         a.mIsAutoStartAllowed == b.mIsAutoStartAllowed && a.mPartNumber == b.mPartNumber &&
         a.mMapInstallTypes == b.mMapInstallTypes && a.mMapUpdateType == b.mMapUpdateType &&
         a.mTotalContentSize == b.mTotalContentSize && a.mTotalFilesToRemoveSize == b.mTotalFilesToRemoveSize &&
         samePointees(a.mContents, b.mContents);
}

// --- summary

GeneralMapUpdateInfo GeneralMapUpdateInfo::fromJson(const QJsonObject& json) {
  using namespace SafeJSON;
  GeneralMapUpdateInfo info;
  const auto text = [&json](const char* key) { return safeStringForKey(json, QLatin1String(key)).value_or(QString()); };
  const auto number = [&json](const char* key) { return safeNumberForKey(json, QLatin1String(key)); };
  const auto flag = [&number](const char* key) { return number(key).value_or(0) != 0; };
  // A number outside what the field holds counts as absent.
  const auto integer = [&json](const char* key) { return safeIntegerForKey<qint64>(json, QLatin1String(key)); };

  info.mProductKey = text("ProductKey");
  info.mIsReinstall = flag("IsReinstall");
  info.mPartNumber = text("PartNumber");
  info.mDisplayName = text("DisplayName");
  info.mProductGroup = text("ProductGroup");
  const qint64 type = integer("UpdateType").value_or(0);
  info.mUpdateType = (type >= 0 && type <= 5) ? quint32(type) : 0;
  const auto major = integer("MajorVersion");
  const auto minor = integer("MinorVersion");
  info.mHasVersion = major && minor;
  info.mMajorVersion = major ? quint64(*major) : 0;
  info.mMinorVersion = minor ? quint64(*minor) : 0;
  info.mDisplayVersion = versionText(info.mMajorVersion, info.mMinorVersion);
  info.mIsAutoStartAllowed = flag("CanAutoStartDownload");
  if (const auto eula = safeStringForKey(json, QStringLiteral("EulaUrl"))) info.mEulaUrl = safeURLWithString(*eula);
  if (const auto notes = safeStringForKey(json, QStringLiteral("ReleaseNotes"), answer::kMaximumDocumentLength))
    info.mDisplayDescription = notes->split(QLatin1Char('\n'));
  return info;
}

GeneralMapUpdateInfo GeneralMapUpdateInfo::fromMapUpdate(const MapUpdate& update) {
  GeneralMapUpdateInfo info;
  info.mDisplayDescription = update.displayDescription();
  info.mDisplayName = update.displayName();
  info.mEulaUrl = update.eulaUrl();
  info.mIsAutoStartAllowed = update.isAutoStartAllowed();
  info.mIsReinstall = update.isReinstall();
  const MapUpdateKey& key = update.updateKey();
  info.mMajorVersion = key.majorVersion();
  info.mMinorVersion = key.minorVersion();
  info.mDisplayVersion = versionText(info.mMajorVersion, info.mMinorVersion);
  // Both numbers always come with a key; a zero is a version like any other.
  info.mHasVersion = true;
  info.mPartNumber = update.partNumber();
  info.mProductKey = update.productKey();
  info.mProductGroup = key.groupCode();
  info.mUpdateType = quint32(update.mapUpdateType());
  return info;
}

// --- maps for sale

PurchasableMap PurchasableMap::fromPurchasableJson(const QJsonObject& json) {
  PurchasableMap map;
  map.mPartNumber = SafeJSON::safeStringForKey(json, QStringLiteral("PartNumber")).value_or(QString());
  // The message names the list "ProductGroups"; older answers used "ProductGroup".
  QJsonValue groups = json.value(QStringLiteral("ProductGroups"));
  if (!groups.isArray()) groups = json.value(QStringLiteral("ProductGroup"));
  for (const QJsonValue& group : groups.toArray()) {
    if (group.isString()) map.mProductGroups.append(group.toString());
  }
  return map;
}

PurchasableMap PurchasableMap::withPartNumber(const QString& partNumber, const QString& releaseProductGroupCode) {
  PurchasableMap map;
  map.mPartNumber = partNumber;
  map.mProductGroups = QStringList{releaseProductGroupCode};
  return map;
}

// --- reply

MapUpdateResponse MapUpdateResponse::fromJson(const QJsonObject& json) {
  using namespace SafeJSON;
  MapUpdateResponse response;
  if (const auto settings = safeObjectForKey(json, QStringLiteral("AutoCheckSettings"))) {
    response.mHasAutoCheckSettings = true;
    const QJsonObject object = settings->toObject();
    if (const auto days = safeIntegerForKey<qint64>(object, QStringLiteral("MinimumDaysBetweenChecks")))
      response.mMinimumDaysBetweenChecks = *days;
    response.mIsAutoCheckEnabled = safeNumberForKey(object, QStringLiteral("IsAutoCheckEnabled")).value_or(0) != 0;
    if (const auto until = safeStringForKey(object, QStringLiteral("DisableChecksUntil")))
      response.mDisableChecksUntil = dateFromISO8601String(*until);
  }
  const QJsonArray products = json.value(QStringLiteral("PurchasableProducts")).toArray();
  if (!products.isEmpty()) {
    QList<PurchasableMap> maps;
    for (const QJsonValue& product : products) {
      if (product.isObject()) maps.append(PurchasableMap::fromPurchasableJson(product.toObject()));
    }
    response.mPurchasableProducts = maps;
  }
  if (safeObjectForKey(json, QStringLiteral("MapUpdates"))) {
    QList<GeneralMapUpdateInfo> updates;
    for (const QJsonValue& update : json.value(QStringLiteral("MapUpdates")).toArray()) {
      if (update.isObject()) updates.append(GeneralMapUpdateInfo::fromJson(update.toObject()));
    }
    response.mMapUpdates = updates;
  }
  return response;
}

MapUpdateResponse MapUpdateResponse::withMapUpdates(const QList<GeneralMapUpdateInfo>& updates) {
  MapUpdateResponse response;
  response.mMapUpdates = updates;
  return response;
}

namespace {

template <CodedRecord T>
std::optional<QList<T>> decodeOptionalRecordArray(Decoder& decoder) {
  if (!decoder.beginEntry()) return std::nullopt;
  if (decoder.peekCode() == coder_codes::kNil) {
    decoder.skipCode();
    return std::nullopt;
  }
  return decoder.decodeRecordArray<T>();
}

}  // namespace
