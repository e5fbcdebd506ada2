#include "service/pellamService/query/AppUpdate.h"

#include "core/updates/UpdateKey.h"

namespace {

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

std::optional<AppUpdate> AppUpdate::create(const QString& version, const std::optional<QUrl>& url, const QString& md5,
                                           quint64 size, bool isRequired, bool isSilent) {
  if (version.isEmpty() || !url || !url->isValid() || url->isEmpty() || md5.isEmpty()) return std::nullopt;
  const QString filename = url->fileName();
  if (filename.isEmpty() || filename == QLatin1String(".") || filename == QLatin1String("..")) return std::nullopt;
  AppUpdate update;
  update.mVersion = version;
  update.mUrl = *url;
  update.mFilename = filename;
  update.mMd5 = md5;
  update.mSize = size;
  update.mIsRequired = isRequired;
  update.mCanSilentlyInstall = isSilent;
  return update;
}

std::optional<AppUpdate> AppUpdate::fromDictionary(const QVariantMap& dictionary) {
  const QVariant url = dictionary.value(QLatin1String(kUrlKey));
  return create(
      dictionary.value(QLatin1String(kNewVersionKey)).toString(),
      url.isValid() ? std::optional<QUrl>(QUrl(url.toString())) : std::nullopt,
      dictionary.value(QLatin1String(kMd5Key)).toString(), dictionary.value(QLatin1String(kSizeKey)).toULongLong(),
      dictionary.value(QLatin1String(kIsRequiredKey)).toBool(), dictionary.value(QLatin1String(kIsSilentKey)).toBool());
}

QVariantMap AppUpdate::toDictionary() const {
  return QVariantMap{{QLatin1String(kNewVersionKey), mVersion},
                     {QLatin1String(kUrlKey), mUrl.toString(QUrl::FullyEncoded)},
                     {QLatin1String(kMd5Key), mMd5},
                     {QLatin1String(kSizeKey), QVariant::fromValue(mSize)},
                     {QLatin1String(kIsRequiredKey), mIsRequired},
                     {QLatin1String(kIsSilentKey), mCanSilentlyInstall}};
}

bool AppUpdate::operator==(const AppUpdate& other) const {
  return mVersion == other.mVersion && mUrl == other.mUrl && mMd5 == other.mMd5 && mSize == other.mSize &&
         mIsRequired == other.mIsRequired && mCanSilentlyInstall == other.mCanSilentlyInstall;
}

quint64 AppUpdate::hash() const {
  quint64 result = 1;
  for (const quint64 value : {stringHash(mVersion), stringHash(mUrl.toString(QUrl::FullyEncoded)), stringHash(mMd5),
                              mSize, quint64(mIsRequired ? 1 : 0), quint64(mCanSilentlyInstall ? 1 : 0)})
    result = result * 31 + value;
  return result;
}

QString AppUpdate::description() const {
  return QStringLiteral("Version: %1\nURL: %2\nMD5: %3\nisRequired: %4\ncanSilentlyInstall: %5\n")
      .arg(mVersion, mUrl.toString(QUrl::FullyEncoded), mMd5, flag(mIsRequired), flag(mCanSilentlyInstall));
}
