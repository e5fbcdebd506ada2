#pragma once
// Downloadable content: one file of a content update offered by the update check (DLCContent),
// one file of bought content with the files it brings (FirstPartyDlcContent), the download
// details of one bought product, a content update (GeneralDLCUpdate, keyed by a
// GenericUpdateKey of update type 65,536) and the product record of the content and shop
// answers (DLCProduct, which never crosses the IPC connection).

#include "core/DLC/DLCContentItem.h"
#include "core/updates/UpdateKeys.h"
#include "core/updates/map/MapCoding.h"
#include "ipc-coder/IPCCoder.h"

#include <QJsonObject>
#include <QUrl>
#include <optional>

// One file of a content update.
class DLCContent final : public DLCContentItem {
 public:
  static constexpr char kClassName[] = "DLCContent";

  DLCContent() = default;
  DLCContent(std::optional<QUrl> url, QString downloadID, quint64 size, QStringList dataTypes, QString md5)
      : mURL(std::move(url)),
        mSize(size),
        mDataTypes(std::move(dataTypes)),
        mDownloadID(std::move(downloadID)),
        mMD5(std::move(md5)) {}

  const std::optional<QUrl>& URL() const { return mURL; }
  quint64 size() const { return mSize; }
  const QStringList& dataTypes() const override { return mDataTypes; }
  const QString& downloadID() const { return mDownloadID; }
  const QString& MD5() const { return mMD5; }

  // Pre-programmed and supplemental map containers take the location's own file name; others
  // "<base>-<download id>.<extension>", or a new upper-case UUID with the extension when that
  // is no valid file name.
  std::optional<QString> destinationPath(const DataTypeContainer* container, bool useSDPath) const override;

  // The file name without its extension, "-" and the base component, "." and the extension,
  // each part only where it and what precedes it are not empty: (none, MAP, img) gives MAP.img,
  // (MAP.img, K123, img) gives MAP-K123.img, (none, none, img) the empty text.
  static QString stringByAppendingToFileName(const QString& fileName, const QString& baseComponent,
                                             const QString& extension);
  // Both the name without its extension and the extension are not empty.
  static bool isValidForFileName(const QString& name);

  bool operator==(const DLCContent&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeURLString(s.mURL);
    c.codeUint64(s.mSize);
    c.codeStringArray(s.mDataTypes);
    c.codeString(s.mDownloadID);
    c.codeString(s.mMD5);
  }
  CODED_RECORD_FROM_FIELDS(DLCContent)

 private:
  std::optional<QUrl> mURL;
  quint64 mSize = 0;
  QStringList mDataTypes;
  QString mDownloadID;
  QString mMD5;
};

// One file of bought content; its part number is also its download id.
class FirstPartyDlcContent final : public DLCContentItem {
 public:
  static constexpr char kClassName[] = "FirstPartyDlcContent";

  FirstPartyDlcContent() = default;
  FirstPartyDlcContent(std::optional<QUrl> url, QString partNumber, QString fileName, quint64 size,
                       QStringList dataTypes, QString md5, QList<FirstPartyDlcContent> additionalDownloads);
  // "PartNumber", "DownloadUrl" (safe URL), "SizeInBytes", "DestinationFileName", "MD5",
  // "ContentTypes" and "AdditionalDownloads" (objects read by this same rule).
  static FirstPartyDlcContent parseDlcContentFromJson(const QJsonObject& json);

  const std::optional<QUrl>& URL() const { return mURL; }
  quint64 size() const { return mSize; }
  const QStringList& dataTypes() const override { return mDataTypes; }
  const QString& partNumber() const { return mPartNumber; }
  const QString& downloadID() const { return mPartNumber; }
  const QString& destinationFileName() const { return mDestinationFileName; }
  const QString& MD5() const { return mMD5; }
  const QList<FirstPartyDlcContent>& additionalDownloads() const { return mAdditionalDownloads; }

  // Supplemental map containers take the location's own file name; others the folder joined
  // with destinationFileName.
  std::optional<QString> destinationPath(const DataTypeContainer* container, bool useSDPath) const override;

  friend bool operator==(const FirstPartyDlcContent& a, const FirstPartyDlcContent& b);

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeURLString(s.mURL);
    c.codeUint64(s.mSize);
    c.codeStringArray(s.mDataTypes);
    c.codeString(s.mPartNumber);
    c.codeString(s.mDestinationFileName);
    c.codeString(s.mMD5);
    c.codeRecordArray(s.mAdditionalDownloads);
  }
  CODED_RECORD_FROM_FIELDS(FirstPartyDlcContent)

 private:
  std::optional<QUrl> mURL;
  quint64 mSize = 0;
  QStringList mDataTypes;
  QString mPartNumber;
  QString mDestinationFileName;
  QString mMD5;
  QList<FirstPartyDlcContent> mAdditionalDownloads;
};

// The download details of one bought product.
class FirstPartyDlcDownloadDetails {
 public:
  static constexpr char kClassName[] = "FirstPartyDlcDownloadDetails";

  FirstPartyDlcDownloadDetails() = default;
  FirstPartyDlcDownloadDetails(QString partNumber, QList<QUrl> eulaUrls, QList<FirstPartyDlcContent> downloads)
      : mPartNumber(std::move(partNumber)), mEulaUrls(std::move(eulaUrls)), mDlcDownloads(std::move(downloads)) {}
  // "PartNumber", "EulaUrls" (each string percent-encoded for a URL query) and "DlcDownloads".
  static FirstPartyDlcDownloadDetails fromJson(const QJsonObject& json);

  const QString& partNumber() const { return mPartNumber; }
  const QList<QUrl>& eulaUrls() const { return mEulaUrls; }
  const QList<FirstPartyDlcContent>& dlcDownloads() const { return mDlcDownloads; }

  bool operator==(const FirstPartyDlcDownloadDetails&) const = default;

  void encodeWithCoder(Coder& coder) const;
  static FirstPartyDlcDownloadDetails initWithCoder(Decoder& decoder);

 private:
  QString mPartNumber;
  QList<QUrl> mEulaUrls;
  QList<FirstPartyDlcContent> mDlcDownloads;
};

// One content update offered by the update check. It carries no display name of its own: pages
// name it by the update manifest it came with.
class GeneralDLCUpdate {
 public:
  static constexpr char kClassName[] = "GeneralDLCUpdate";

  GeneralDLCUpdate() = default;
  GeneralDLCUpdate(GenericUpdateKey updateKey, QList<DLCContent> dlcContent, std::optional<QUrl> eulaUrl)
      : mUpdateKey(std::move(updateKey)), mDlcContent(std::move(dlcContent)), mEulaUrl(std::move(eulaUrl)) {}

  const GenericUpdateKey& updateKey() const { return mUpdateKey; }
  const QList<DLCContent>& dlcContent() const { return mDlcContent; }
  const std::optional<QUrl>& eulaUrl() const { return mEulaUrl; }
  const std::optional<QStringList>& displayDescription() const { return mDisplayDescription; }
  // Always the empty text.
  QString displayName() const { return QString(); }
  // The bytes of its files.
  quint64 totalSize() const;

  bool operator==(const GeneralDLCUpdate&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecord(s.mUpdateKey);
    c.codeRecordArray(s.mDlcContent);
    mapcoding::codeURLObject(c, s.mEulaUrl);
    mapcoding::codeOptionalStringList(c, s.mDisplayDescription);
  }
  CODED_RECORD_FROM_FIELDS(GeneralDLCUpdate)

 private:
  GenericUpdateKey mUpdateKey;
  QList<DLCContent> mDlcContent;
  std::optional<QUrl> mEulaUrl;
  std::optional<QStringList> mDisplayDescription;
};

// One product of the content and shop answers (not coded).
class DLCProduct {
 public:
  // Product kinds of the product lists.
  static constexpr qint64 kProductTypeSafetyCamera = 4;
  static constexpr qint64 kProductTypeTraffic = 11;

  DLCProduct() = default;
  // "$id", "Name", "PartNumber", "DurationInDays", "ImageUrl", "Description", "ProductType",
  // "ProductId" and "SubscriptionDescription" (the empty text when absent).
  static DLCProduct fromJson(const QJsonObject& json);

  qint64 productId() const { return mProductId; }
  const QString& name() const { return mName; }
  const QString& partNumber() const { return mPartNumber; }
  qint64 durationInDays() const { return mDurationInDays; }
  const QString& imageUrl() const { return mImageUrl; }
  const QString& productDescription() const { return mProductDescription; }
  qint64 productType() const { return mProductType; }
  const std::optional<qint64>& productID() const { return mProductID; }
  void setProductID(const std::optional<qint64>& v) { mProductID = v; }
  const QString& subscriptionDescription() const { return mSubscriptionDescription; }

  bool operator==(const DLCProduct&) const = default;

 private:
  qint64 mProductId = 0;
  QString mName;
  QString mPartNumber;
  qint64 mDurationInDays = 0;
  QString mImageUrl;
  QString mProductDescription;
  qint64 mProductType = 0;
  std::optional<qint64> mProductID;
  QString mSubscriptionDescription = QStringLiteral("");
};
