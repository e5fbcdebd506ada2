#pragma once
// One available update of the application: version, download address and name, MD5 and size
// of the image, and the required and silent-install flags. Made from the application-update
// answer or read back from its stored form (a dictionary under the user-defaults key
// "app_update_key").

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

class AppUpdate {
 public:
  static constexpr char kNewVersionKey[] = "app_update_new_version_key";
  static constexpr char kUrlKey[] = "app_update_url_key";
  static constexpr char kMd5Key[] = "app_update_md5_key";
  static constexpr char kSizeKey[] = "app_update_size_key";
  static constexpr char kIsRequiredKey[] = "app_update_is_required_key";
  static constexpr char kIsSilentKey[] = "app_update_is_silent_key";

  // Nothing without a version, a URL or an MD5, or when the URL's last path component is no
  // usable file name ("", "." or "..").
  static std::optional<AppUpdate> create(const QString& version, const std::optional<QUrl>& url, const QString& md5,
                                         quint64 size, bool isRequired, bool isSilent);
  // From the stored form; a missing size or flag reads as 0 or false.
  static std::optional<AppUpdate> fromDictionary(const QVariantMap& dictionary);
  QVariantMap toDictionary() const;

  const QString& version() const { return mVersion; }
  const QUrl& url() const { return mUrl; }
  // The last path component of the URL.
  const QString& filename() const { return mFilename; }
  const QString& md5() const { return mMd5; }
  quint64 size() const { return mSize; }
  bool isRequired() const { return mIsRequired; }
  bool canSilentlyInstall() const { return mCanSilentlyInstall; }

  // Equal when version, URL, MD5, size and both flags are.
  bool operator==(const AppUpdate& other) const;
  quint64 hash() const;
  QString description() const;

 private:
  AppUpdate() = default;

  QString mVersion;
  QUrl mUrl;
  QString mFilename;
  QString mMd5;
  quint64 mSize = 0;
  bool mIsRequired = false;
  bool mCanSilentlyInstall = false;
};
