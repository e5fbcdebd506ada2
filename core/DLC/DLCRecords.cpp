#include "UtilLib/URLAdditions.h"
#include "core/DLC/DLCInstallRequests.h"
#include "core/DLC/DLCJson.h"
#include "core/Shared/Query/SafeJSON.h"
#include "core/updates/UpdateGroup.h"
#include "core/updates/map/MapContentRecords.h"
#include "platform/Log.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

namespace {

// The extension of a file name: the text after its last ".", where that dot is not its first
// character.
qsizetype extensionDot(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? dot : -1;
}
QString withoutExtension(const QString& name) {
  const qsizetype dot = extensionDot(name);
  return dot < 0 ? name : name.left(dot);
}
QString extensionOf(const QString& name) {
  const qsizetype dot = extensionDot(name);
  return dot < 0 ? QString() : name.mid(dot + 1);
}

std::optional<DeviceDataType> inputLocation(const DataTypeContainer& container, const char* what) {
  auto location = container.firstInput();
  if (!location) DLOG_WARN("The data type {} has no location to write the {} to. Skipping...", container.name(), what);
  return location;
}

bool isSupplementalMaps(const QString& name) {
  return name == QLatin1String("SupplementalMaps") || name == QLatin1String("SupplementalMaps1");
}

// Percent-encodes every character outside the unreserved ones and `allowed`.
QString percentEncoded(const QString& text, const QByteArray& allowed) {
  return QString::fromLatin1(QUrl::toPercentEncoding(text, allowed));
}
// The characters a URL host may hold besides the unreserved ones, and those of a URL query.
const QByteArray kURLHostAllowed = "!$&'()*+,:;=[]";
const QByteArray kURLQueryAllowed = "!$&'()*+,/:;=?@";

// A URL made from text as it is (no repairs); nothing when it does not parse.
std::optional<QUrl> plainURL(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.isEmpty()) return std::nullopt;
  return url;
}

std::optional<QUrl> safeURL(const QJsonObject& json, const char* key) {
  const QString value = dlcjson::text(json, key);
  return value.isNull() ? std::nullopt : safeURLWithString(value);
}

}  // namespace

namespace dlcpath {

std::optional<QString> joinUnderFolder(const QString& folder, const QString& name, const char* what) {
  if (!isPlainFileName(name)) {
    DLOG_WARN("Refusing the file name \"{}\" of the {}: not a plain file name. Skipping...", name, what);
    return std::nullopt;
  }
  if (folder.isEmpty()) return name;
  const QString joined = QDir::cleanPath(folder + QLatin1Char('/') + name);
  const QString root = QDir::cleanPath(folder);
  if (!joined.startsWith(root == QLatin1String("/") ? root : root + QLatin1Char('/'))) {
    DLOG_WARN("Refusing the path {} of the {}: it leaves {}. Skipping...", joined, what, folder);
    return std::nullopt;
  }
  return joined;
}

QString folderOf(const DeviceDataType& location, bool useSDPath) {
  return useSDPath && !location.sdFilePath().isEmpty() ? location.sdFilePath() : location.filePath();
}

}  // namespace dlcpath

// ---- DLCContent

QString DLCContent::stringByAppendingToFileName(const QString& fileName, const QString& baseComponent,
                                                const QString& extension) {
  QString out = QStringLiteral("");
  if (!fileName.isEmpty()) out += withoutExtension(fileName);
  if (!out.isEmpty() && !baseComponent.isEmpty()) out += QLatin1Char('-');
  if (!baseComponent.isEmpty()) out += baseComponent;
  if (!extension.isEmpty() && !out.isEmpty()) out += QLatin1Char('.') + extension;
  return out;
}

bool DLCContent::isValidForFileName(const QString& name) {
  return !withoutExtension(name).isEmpty() && !extensionOf(name).isEmpty();
}

std::optional<QString> DLCContent::destinationPath(const DataTypeContainer* container, bool useSDPath) const {
  if (!container) {
    DLOG_INFO("DLC content has no data types supported by the device. Skipping...");
    return std::nullopt;
  }
  const auto location = inputLocation(*container, "content");
  if (!location) return std::nullopt;
  const QString extension = location->fileExtension();
  const QString baseName = stringByAppendingToFileName(QString(), location->fileBase(), extension);
  static const QRegularExpression kPreProgrammed(QStringLiteral("^PreProgrammedMaps[0-9]?$"));
  if (kPreProgrammed.match(container->name()).hasMatch() || isSupplementalMaps(container->name()))
    return dlcpath::joinUnderFolder(location->filePath(), baseName, "content");

  QString fileName = stringByAppendingToFileName(baseName, mDownloadID, extension);
  if (!isValidForFileName(fileName)) {
    fileName =
        stringByAppendingToFileName(QString(), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), extension);
  }
  return dlcpath::joinUnderFolder(dlcpath::folderOf(*location, useSDPath), fileName, "content");
}

// ---- FirstPartyDlcContent

FirstPartyDlcContent::FirstPartyDlcContent(std::optional<QUrl> url, QString partNumber, QString fileName, quint64 size,
                                           QStringList dataTypes, QString md5,
                                           QList<FirstPartyDlcContent> additionalDownloads)
    : mURL(std::move(url)),
      mSize(size),
      mDataTypes(std::move(dataTypes)),
      mPartNumber(std::move(partNumber)),
      mDestinationFileName(std::move(fileName)),
      mMD5(std::move(md5)),
      mAdditionalDownloads(std::move(additionalDownloads)) {}

FirstPartyDlcContent FirstPartyDlcContent::parseDlcContentFromJson(const QJsonObject& json) {
  QList<FirstPartyDlcContent> additional;
  for (const QJsonObject& element : dlcjson::objectList(json, "AdditionalDownloads"))
    additional.append(parseDlcContentFromJson(element));
  return FirstPartyDlcContent(safeURL(json, "DownloadUrl"), dlcjson::text(json, "PartNumber"),
                              dlcjson::text(json, "DestinationFileName"), dlcjson::uint64(json, "SizeInBytes"),
                              dlcjson::stringList(json, "ContentTypes").value_or(QStringList()),
                              dlcjson::text(json, "MD5"), additional);
}

std::optional<QString> FirstPartyDlcContent::destinationPath(const DataTypeContainer* container, bool useSDPath) const {
  if (!container) {
    DLOG_INFO("DLC content has no data types supported by the device. Skipping...");
    return std::nullopt;
  }
  const auto location = inputLocation(*container, "bought content");
  if (!location) return std::nullopt;
  if (isSupplementalMaps(container->name())) {
    return dlcpath::joinUnderFolder(
        location->filePath(), location->fileBase() + QLatin1Char('.') + location->fileExtension(), "bought content");
  }
  return dlcpath::joinUnderFolder(dlcpath::folderOf(*location, useSDPath), mDestinationFileName, "bought content");
}

bool operator==(const FirstPartyDlcContent& a, const FirstPartyDlcContent& b) {
  return a.mURL == b.mURL && a.mSize == b.mSize && a.mDataTypes == b.mDataTypes && a.mPartNumber == b.mPartNumber &&
         a.mDestinationFileName == b.mDestinationFileName && a.mMD5 == b.mMD5 &&
         a.mAdditionalDownloads == b.mAdditionalDownloads;
}

// ---- FirstPartyDlcDownloadDetails

FirstPartyDlcDownloadDetails FirstPartyDlcDownloadDetails::fromJson(const QJsonObject& json) {
  FirstPartyDlcDownloadDetails details;
  details.mPartNumber = dlcjson::text(json, "PartNumber");
  for (const QString& text : dlcjson::stringList(json, "EulaUrls").value_or(QStringList())) {
    const QUrl url(percentEncoded(text, kURLQueryAllowed), QUrl::StrictMode);
    if (url.isValid() && !url.isEmpty()) details.mEulaUrls.append(url);
  }
  for (const QJsonObject& element : dlcjson::objectList(json, "DlcDownloads"))
    details.mDlcDownloads.append(FirstPartyDlcContent::parseDlcContentFromJson(element));
  return details;
}

// ---- GeneralDLCUpdate and DLCProduct

quint64 GeneralDLCUpdate::totalSize() const {
  quint64 total = 0;
  for (const DLCContent& content : mDlcContent) total += content.size();
  return total;
}

DLCProduct DLCProduct::fromJson(const QJsonObject& json) {
  DLCProduct product;
  product.mProductId = dlcjson::integerValue(json, "$id").value_or(0);
  product.mName = dlcjson::text(json, "Name");
  product.mTrial = json.value(QStringLiteral("IsTrial")).toBool();
  product.mPartNumber = dlcjson::text(json, "PartNumber");
  product.mDurationInDays = dlcjson::int64(json, "DurationInDays");
  product.mImageUrl = dlcjson::text(json, "ImageUrl");
  product.mProductDescription = dlcjson::text(json, "Description");
  product.mProductType = dlcjson::int64(json, "ProductType");
  product.mProductID = dlcjson::integerValue(json, "ProductId");
  const QString subscription = dlcjson::text(json, "SubscriptionDescription");
  product.mSubscriptionDescription = subscription.isNull() ? QStringLiteral("") : subscription;
  return product;
}

// ---- Safety cameras

std::optional<QString> SafetyCameraRegion::destinationPath(const DataTypeContainer* container, bool useSDPath) const {
  if (!container) {
    DLOG_INFO("DLC content has no data types supported by the device. Skipping...");
    return std::nullopt;
  }
  const auto location = inputLocation(*container, "safety-camera region");
  if (!location) return std::nullopt;
  return dlcpath::joinUnderFolder(dlcpath::folderOf(*location, useSDPath),
                                  mPartNumber + QLatin1Char('.') + location->fileExtension(), "safety-camera region");
}

SafetyCameraUpdate SafetyCameraUpdate::fromJson(const QJsonObject& json) {
  const QString partNumber = dlcjson::text(json, "PartNumber");
  const QString name = dlcjson::text(json, "Name");
  QString identifier = partNumber;
  QList<SafetyCameraRegion> regions;
  for (const QJsonObject& region : dlcjson::objectList(json, "RegionsUpdateDetails")) {
    const auto url = plainURL(dlcjson::text(region, "TokenizedDownloadUrl"));
    if (!url) {
      DLOG_WARN("Could not get determine URL for region in safety camera update {}. Ignoring...", partNumber);
      continue;
    }
    if (identifier.isNull()) identifier = percentEncoded(url->toString(QUrl::FullyEncoded), kURLHostAllowed);
    regions.append(SafetyCameraRegion(
        url, dlcjson::text(region, "ContentPartNumber"), dlcjson::uint64(region, "SizeInBytes"),
        dlcjson::stringList(region, "DeviceNodes").value_or(QStringList()), dlcjson::boolean(region, "IsReinstall")));
  }
  return SafetyCameraUpdate(GenericUpdateKey(identifier, kUpdateTypeSafetyCamera), regions, partNumber,
                            safeURL(json, "EulaUrl"), name);
}

quint64 SafetyCameraUpdate::totalSize() const {
  quint64 total = 0;
  for (const SafetyCameraRegion& region : mRegions) total += region.size();
  return total;
}

SafetyCameraSubscriptionStatus SafetyCameraSubscriptionStatus::fromJson(const QJsonObject& json) {
  SafetyCameraSubscriptionStatus status;
  const QString expires = dlcjson::text(json, "ExpirationDateTimeUtc");
  if (!expires.isNull()) {
    const QDateTime parsed =
        QLocale(QStringLiteral("en_US")).toDateTime(expires, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    if (parsed.isValid()) status.mExpirationDate = QDateTime(parsed.date(), parsed.time(), Qt::UTC);
  }
  status.mUnitID = SafeJSON::safeIntegerForKey<quint32>(json, QStringLiteral("UnitId")).value_or(0);
  status.mSubscriptionStatus = dlcjson::uint64(json, "Status");
  status.mDlcProducts = DLCProduct::fromJson(dlcjson::object(json, "ProductDetails"));
  return status;
}

// ---- Download details and install requests

std::optional<DlcDownloadDetailsResponse> DlcDownloadDetailsResponse::fromJson(const QJsonObject& json) {
  DlcDownloadDetailsResponse response;
  for (const QJsonValue& element : json.value(QStringLiteral("SafetyCameraUpdateDetails")).toArray()) {
    if (!element.isObject()) {
      DLOG_WARN("A safety-camera entry of the download details is no JSON object");
      return std::nullopt;
    }
    response.mSafetyCameraUpdateDetails.append(SafetyCameraUpdate::fromJson(element.toObject()));
  }
  for (const QJsonValue& element : json.value(QStringLiteral("DownloadableContents")).toArray()) {
    if (!element.isObject()) {
      DLOG_WARN("A content entry of the download details is no JSON object");
      return std::nullopt;
    }
    response.mDownloadableContents.append(FirstPartyDlcDownloadDetails::fromJson(element.toObject()));
  }
  return response;
}

InstallDLCRequest InstallDLCRequest::continuedWith(const ContinueInstallDLCRequest& answer) const {
  InstallDLCRequest next;
  next.mUnitID = mUnitID;
  next.mGeneralUpdate = mGeneralUpdate;
  next.mSafetyCamUpdate = mSafetyCamUpdate;
  next.mFirstPartyDlc = mFirstPartyDlc;
  next.mAllowInternalInstall = answer.allowInternalInstall().value_or(mAllowInternalInstall);
  next.mAllowSDInstall = answer.allowSDInstall().value_or(mAllowSDInstall);
  return next;
}

namespace {}  // namespace
