#include "core/services/brindle/BrindleRecords.h"

#include "UtilLib/URLAdditions.h"
#include "core/updates/marine/MarineJson.h"
#include "platform/VastelErrors.h"

#include <QJsonArray>
#include <QSet>
#include <algorithm>
#include <mutex>

namespace {

// A refused answer: the reason into `error`, and nothing read.
std::nullopt_t fault(Error* error, const char* message) {
  vastelError(kVastelInvalidJSONResponseError, QString::fromLatin1(message)).assignTo(error);
  return std::nullopt;
}

std::optional<QString> stringValue(const QJsonObject& json, const char* key) {
  const QJsonValue value = json.value(QLatin1String(key));
  if (!value.isString()) return std::nullopt;
  return value.toString();
}
// A number as an unsigned 64-bit value (a negative or fractional number counts as missing).
std::optional<quint64> numberValue(const QJsonObject& json, const char* key) {
  return marine_json::unsignedFromValue(json.value(QLatin1String(key)));
}
std::optional<bool> boolValue(const QJsonObject& json, const char* key) {
  const QJsonValue value = json.value(QLatin1String(key));
  if (!value.isBool()) return std::nullopt;
  return value.toBool();
}
// A present value that is not null.
std::optional<QJsonValue> anyValue(const QJsonObject& json, const char* key) {
  const QJsonValue value = json.value(QLatin1String(key));
  if (value.isUndefined() || value.isNull()) return std::nullopt;
  return value;
}
std::optional<QJsonObject> asObject(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  return value.toObject();
}

}  // namespace

// --- release

std::optional<BrindleRelease> BrindleRelease::releaseFromJSON(const std::optional<QJsonObject>& json, Error* error) {
  if (!json) return fault(error, "BrindleRelease JSON is nil");
  const auto name = stringValue(*json, "ProductGroupName");
  if (!name) return fault(error, "Missing ProductGroupName");
  const auto code = stringValue(*json, "ProductGroupCode");
  if (!code) return fault(error, "Missing ProductGroupCode");
  const auto major = numberValue(*json, "MajorVersion");
  if (!major) return fault(error, "Missing MajorVersion");
  const auto minor = numberValue(*json, "MinorVersion");
  if (!minor) return fault(error, "Missing MinorVersion");
  return BrindleRelease(*name, *code, *major, *minor);
}

// --- shared parts of sections and additional content

std::optional<PartNumbersToReplace> BrindleMapSection::parsePartNumbersToReplace(const std::optional<QJsonValue>& value,
                                                                                 Error* error) {
  if (!value) return fault(error, "Missing ContentsToReplace");
  PartNumbersToReplace out;
  for (const QJsonValue& element : value->toArray()) {
    const QJsonObject entry = element.toObject();
    const auto partNumber = stringValue(entry, "PartNumber");
    if (!partNumber) return fault(error, "Missing PartNumber");
    const auto size = numberValue(entry, "SizeInBytes");
    if (!size) return fault(error, "Missing SizeInBytes");
    out.insert(*partNumber, *size);
  }
  return out;
}

std::optional<ContentUrl> BrindleMapSection::parseDeliverable(const std::optional<QJsonValue>& value, Error* error) {
  if (!value) return fault(error, "Missing Deliverables");
  for (const QJsonValue& element : value->toArray()) {
    auto content = ContentUrl::fromJson(asObject(element), error);
    if (!content) return std::nullopt;
    if (content->type() == ContentUrl::kDeliverableType) return *content;
  }
  return fault(error, "No content with type Deliverable");
}

std::optional<QList<BrindleAdditionalContent>> BrindleMapSection::parseAdditionalContent(
    const std::optional<QJsonValue>& value, Error* error) {
  if (!value) return fault(error, "Missing AdditionalContents");
  QList<BrindleAdditionalContent> out;
  for (const QJsonValue& element : value->toArray()) {
    auto content = BrindleAdditionalContent::additionalContentFromJSON(asObject(element), error);
    if (!content) return std::nullopt;
    out.append(*content);
  }
  return out;
}

std::optional<QList<QUrl>> BrindleMapSection::parseEulas(const std::optional<QJsonValue>& value, Error* error) {
  if (!value) return fault(error, "Missing EulaUrls");
  QList<QUrl> out;
  for (const QJsonValue& element : value->toArray()) {
    const auto url = safeURLWithString(element.toVariant());
    if (!url) return fault(error, "Invalid Eula");
    out.append(*url);
  }
  return out;
}

// --- additional content

std::optional<BrindleAdditionalContent> BrindleAdditionalContent::additionalContentFromJSON(
    const std::optional<QJsonObject>& json, Error* error) {
  if (!json) return fault(error, "AdditionContent JSON object is nil");
  const auto partNumber = stringValue(*json, "PartNumber");
  if (!partNumber) return fault(error, "Missing PartNumber");
  const auto contentType = stringValue(*json, "ContentType");
  if (!contentType) return fault(error, "Missing ContentType");
  const auto isReinstall = boolValue(*json, "IsReinstall");
  if (!isReinstall) return fault(error, "Missing IsReinstall");
  const auto locale = stringValue(*json, "Locale");
  if (!locale) return fault(error, "Missing Locale");
  auto replace = BrindleMapSection::parsePartNumbersToReplace(anyValue(*json, "ContentsToReplace"), error);
  if (!replace) return std::nullopt;
  auto deliverable = BrindleMapSection::parseDeliverable(anyValue(*json, "Deliverables"), error);
  if (!deliverable) return std::nullopt;
  return BrindleAdditionalContent(*partNumber, *contentType, *deliverable, *isReinstall, *locale, *replace);
}

BrindleAdditionalContent BrindleAdditionalContent::asReinstall() const {
  if (mIsReinstall) return *this;
  return BrindleAdditionalContent(mPartNumber, mContentType, mDeliverable, true, mLocale, mPartNumbersToReplace);
}

// --- sections

BrindleMapSection::BrindleMapSection(QString partNumber, QString regionPartNumber, QString contentType,
                                     PartNumbersToReplace partNumbersToReplace, ContentUrl deliverable,
                                     QList<BrindleAdditionalContent> additionalContent, bool isReinstall,
                                     BrindleRelease release, QString displayName, QList<QUrl> eulas)
    : mPartNumber(std::move(partNumber)),
      mRegionPartNumber(std::move(regionPartNumber)),
      mContentType(std::move(contentType)),
      mPartNumbersToReplace(std::move(partNumbersToReplace)),
      mDeliverable(std::move(deliverable)),
      mAdditionalContent(std::move(additionalContent)),
      mIsReinstall(isReinstall),
      mMapRelease(std::move(release)),
      mDisplayName(std::move(displayName)),
      mEulaUrls(std::move(eulas)) {}

std::optional<BrindleMapSection> BrindleMapSection::mapSectionFromJSON(const std::optional<QJsonObject>& json,
                                                                       Error* error) {
  if (!json) return fault(error, "MapSection JSON is nil");
  const auto identifierValue = anyValue(*json, "Identifier");
  if (!identifierValue) return fault(error, "Missing Identifier");
  const QJsonObject identifier = identifierValue->toObject();
  const auto partNumber = stringValue(identifier, "MapImagePartNumber");
  if (!partNumber) return fault(error, "Missing MapImagePartNumber");
  const auto regionPartNumber = stringValue(identifier, "RegionPartNumber");
  if (!regionPartNumber) return fault(error, "Missing RegionPartNumber");
  const auto contentType = stringValue(*json, "ContentType");
  if (!contentType) return fault(error, "Missing ContentType");
  auto replace = parsePartNumbersToReplace(anyValue(*json, "ContentsToReplace"), error);
  if (!replace) return std::nullopt;
  auto deliverable = parseDeliverable(anyValue(*json, "Deliverables"), error);
  if (!deliverable) return std::nullopt;
  auto additional = parseAdditionalContent(anyValue(*json, "AdditionalContents"), error);
  if (!additional) return std::nullopt;
  const auto isReinstall = boolValue(*json, "IsReinstall");
  if (!isReinstall) return fault(error, "Missing IsReinstall");
  const auto releaseValue = anyValue(*json, "Release");
  if (!releaseValue) return fault(error, "Missing Release");
  auto release = BrindleRelease::releaseFromJSON(asObject(*releaseValue), error);
  if (!release) return std::nullopt;
  const auto displayName = stringValue(*json, "DisplayName");
  if (!displayName) return fault(error, "Missing DisplayName");
  auto eulas = parseEulas(anyValue(*json, "EulaUrls"), error);
  if (!eulas) return std::nullopt;
  return BrindleMapSection(*partNumber, *regionPartNumber, *contentType, *replace, *deliverable, *additional,
                           *isReinstall, *release, *displayName, *eulas);
}

BrindleMapSection BrindleMapSection::asReinstall() const {
  if (mIsReinstall) return *this;
  QList<BrindleAdditionalContent> additional;
  for (const BrindleAdditionalContent& content : mAdditionalContent) additional.append(content.asReinstall());
  return BrindleMapSection(mPartNumber, mRegionPartNumber, mContentType, mPartNumbersToReplace, mDeliverable,
                           additional, true, mMapRelease, mDisplayName, mEulaUrls);
}

// --- files to remove and purchasable updates

std::optional<BrindleFileToRemove> BrindleFileToRemove::fileToRemoveFromJSON(const std::optional<QJsonObject>& json,
                                                                             Error* error) {
  if (!json) return fault(error, "FileToRemove JSON is nil");
  const auto fileName = stringValue(*json, "FileName");
  const auto partNumber = stringValue(*json, "PartNumber");
  if (!fileName && !partNumber) return fault(error, "No FileName or PartNumber provided.");
  const auto size = numberValue(*json, "SizeInBytes");
  if (!size) return fault(error, "Missing SizeInBytes");
  return BrindleFileToRemove(fileName.value_or(QString()), partNumber.value_or(QString()), *size);
}

std::optional<BrindlePurchasableUpdate> BrindlePurchasableUpdate::purchaseableUpdateFromJSON(
    const std::optional<QJsonObject>& json, Error* error) {
  if (!json) return fault(error, "PurchasableUpdate JSON is nil");
  const auto partNumber = stringValue(*json, "PartNumber");
  const auto regionPartNumber = stringValue(*json, "RegionPartNumber");
  const auto displayName = stringValue(*json, "DisplayName");
  if (!partNumber && !regionPartNumber && !displayName)
    return fault(error, "No DisplayName, PartNumber or RegionalPartNumber provided.");
  const auto releaseValue = anyValue(*json, "Release");
  if (!releaseValue) return fault(error, "Missing Release");
  // A release that cannot be read leaves the update without one.
  auto release = BrindleRelease::releaseFromJSON(asObject(*releaseValue));
  return BrindlePurchasableUpdate(partNumber.value_or(QString()), regionPartNumber.value_or(QString()),
                                  displayName.value_or(QString()), release);
}

// --- updates

BrindleMapUpdate::BrindleMapUpdate(BrindleRelease release, QString releaseVersion, QString displayName,
                                   std::optional<QStringList> displayDescription, QList<BrindleMapSection> sections,
                                   QStringList partNumbersToRemove, QStringList filesToRemove,
                                   GenericUpdateKey updateKey, DownloadHosts downloadHosts, std::optional<QUrl> eulaUrl,
                                   bool isReinstall)
    : mMapRelease(std::move(release)),
      mReleaseVersion(std::move(releaseVersion)),
      mDisplayName(std::move(displayName)),
      mDisplayDescription(std::move(displayDescription)),
      mSections(std::move(sections)),
      mPartNumbersToRemove(std::move(partNumbersToRemove)),
      mFilesToRemove(std::move(filesToRemove)),
      mUpdateKey(std::move(updateKey)),
      mDownloadHosts(std::move(downloadHosts)),
      mEulaUrl(std::move(eulaUrl)),
      mIsReinstall(isReinstall) {}

quint64 BrindleMapUpdate::totalSizeOfContent() const {
  quint64 total = 0;
  QSet<QString> counted;
  const auto count = [&](const QString& partNumber, quint64 size) {
    if (counted.contains(partNumber)) return;
    counted.insert(partNumber);
    total += size;
  };
  for (const BrindleMapSection& section : mSections) {
    count(section.partNumber(), section.deliverable().sizeInBytes());
    for (const BrindleAdditionalContent& content : section.additionalContent())
      count(content.partNumber(), content.deliverable().sizeInBytes());
  }
  return total;
}

bool BrindleMapUpdate::hasSafeFileNames() const {
  return std::all_of(mFilesToRemove.cbegin(), mFilesToRemove.cend(), isSafeDevicePath);
}
