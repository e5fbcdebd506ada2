#include "client/UI/Manage/Utilities/ClearUploadCacheViewController.h"

#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageKinds.h"
#include "client/Util/DialogRunner.h"
#include "core/util/NonVol.h"
#include "platform/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>

namespace upload_cache {

namespace {

// The record name with one capture group of at least one character; searched, not anchored.
const QRegularExpression& completedUploadsPattern() {
  static const QRegularExpression pattern([] {
    QStringList parts = QString::fromLatin1(kCompletedUploads).split(QStringLiteral("%@"));
    for (QString& part : parts) part = QRegularExpression::escape(part);
    return parts.join(QStringLiteral("(.+)"));
  }());
  return pattern;
}

// The regular files directly in a folder, links not followed (a link is no regular file here).
QStringList regularFiles(const QString& folder) {
  QStringList files;
  const QFileInfoList entries =
      QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    if (!entry.isSymLink() && entry.isFile()) files << entry.fileName();
  }
  return files;
}

void remove(const QString& folder, const QString& name, ClearResult& result) {
  if (QFile::remove(QDir(folder).filePath(name))) {
    result.deleted = true;
  } else {
    result.failed = true;
    DLOG_WARN("ClearUploadCacheViewController - could not delete a cached upload");
  }
}

}  // namespace

bool isCompletedUploadsName(const QString& name) {
  const QRegularExpressionMatch match = completedUploadsPattern().match(name);
  return match.hasMatch() && match.capturedLength(1) > 0;
}

bool hasUploadCacheFiles(const QString& deviceFolder) {
  if (QFileInfo(QDir(deviceFolder).filePath(QString::fromLatin1(kSyncUploadFolder))).isDir()) return true;
  const QStringList names = QDir(deviceFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    if (isCompletedUploadsName(name)) return true;
  }
  return false;
}

ClearResult clear(const QString& deviceFolder) {
  ClearResult result;
  const QFileInfo pending(QDir(deviceFolder).filePath(QString::fromLatin1(kSyncUploadFolder)));
  if (pending.isDir() && !pending.isSymLink()) {
    for (const QString& name : regularFiles(pending.filePath())) remove(pending.filePath(), name, result);
  }
  for (const QString& name : regularFiles(deviceFolder)) {
    if (isCompletedUploadsName(name)) remove(deviceFolder, name, result);
  }
  return result;
}

}  // namespace upload_cache

ClearUploadCacheViewController::ClearUploadCacheViewController(DeviceTabParts parts, QWidget* parent)
    : UtilityPod(QStringLiteral("ClearUploadCacheViewController"), parent), mParts(std::move(parts)) {
  setTexts("ClearCacheTitle", "ClearCacheBody");
  mClearButton = new QPushButton(text("ClearHistory"), this);
  content()->addWidget(mClearButton, 0, Qt::AlignLeft);
  connect(mClearButton, &QPushButton::clicked, this, &ClearUploadCacheViewController::clearPressed);
}

void ClearUploadCacheViewController::clearPressed() {
  AlertSpec alert{QStringLiteral("ClearCacheTitle"),
                  QStringLiteral("ClearCacheDialogBody"),
                  {QStringLiteral("Continue"), QStringLiteral("Cancel")}};
  alert.destroysData = true;
  DialogRunner::shared().ask(alert, this, [this](int answer) {
    if (answer == 0) clear();
  });
}

void ClearUploadCacheViewController::clear() {
  if (!mParts.device) return;
  const upload_cache::ClearResult result = upload_cache::clear(NonVol::deviceCachePath(mParts.device->unitID()));
  const char* key = result.failed ? "ClearCacheFailed" : !result.deleted ? "ClearCacheWarning" : "ClearCacheSuccess";
  const int displayType = result.failed     ? kBannerDisplayError
                          : !result.deleted ? kBannerDisplayWarning
                                            : kBannerDisplaySuccess;
  mBanner = PageNotification::notificationForDevice(mParts.device->unitID(), text(key), 3, displayType);
  if (mParts.navigation) mParts.navigation->popToHome(true);
  if (mParts.banners) mParts.banners->postNotification(mBanner);
}
