#include "service/pellamService/updates/app/Upmender.h"

#include "core/Shared/Query/ServerRequest.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/AppUpdateErrors.h"
#include "platform/Bundle.h"
#include "platform/Crypto.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/Signature.h"
#include "platform/UserDefaults.h"
#include "service/pellamService/query/AppUpdateDelegate.h"
#include "service/pellamService/updates/app/ServicePrompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QVersionNumber>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

platform::UserDefaults& serviceDefaults() {
  return platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId);
}

// One file of the update for the download manager: the image (checked by its MD5) or its
// detached signature (nothing to check; the signature check follows).
class AppUpdateFile : public FileInfo {
 public:
  AppUpdateFile(QUrl url, QString name, QString md5, quint64 size)
      : mUrl(std::move(url)), mName(std::move(name)), mMd5(std::move(md5)), mSize(size) {}
  QUrl sourceUrl() const override { return mUrl; }
  QString relativePath() const override { return mName; }
  QString md5() const override { return mMd5; }
  quint64 fileSizeKB() const override { return mSize / 1024; }
  QString downloadId() const override { return mId; }
  void setDownloadId(const QString& id) override { mId = id; }

 private:
  QUrl mUrl;
  QString mName;
  QString mMd5;
  quint64 mSize;
  QString mId;
};

QUrl signatureUrl(const QUrl& image) {
  QUrl url = image;
  url.setPath(image.path() + QStringLiteral(".sig"));
  return url;
}

void removeImageFiles(const QString& image) {
  QFile::remove(image);
  QFile::remove(image + QStringLiteral(".sig"));
}

AppUpdateInfo readyUserInfo(const AppUpdate& update) {
  AppUpdateInfo info;
  info.version = update.version();
  info.isRequired = update.isRequired();
  return info;
}

AppUpdateInfo errorUserInfo(const std::optional<Error>& error) {
  AppUpdateInfo info;
  info.error = error;
  return info;
}

}  // namespace

std::shared_ptr<Upmender> Upmender::create(Options options) {
  return std::shared_ptr<Upmender>(new Upmender(std::move(options)));
}

Upmender::Upmender(Options options) : mOptions(std::move(options)) {
  if (!mOptions.requests) mOptions.requests = std::make_shared<ServerRequestFactory>();
  if (!mOptions.downloads) mOptions.downloads = DownloadManager::sharedInstance();
  if (!mOptions.prompter) mOptions.prompter = std::make_shared<MessageBoxPrompter>();
}

Upmender::~Upmender() {
  if (mTimer) mTimer->deleteLater();
  if (mRequest) mRequest->cancel();
  mOptions.downloads->removeDownloadEventDelegate(this);
}

QString Upmender::installedVersion() const {
  return mOptions.installedVersion.isEmpty() ? platform::Bundle::main().shortVersionString()
                                             : mOptions.installedVersion;
}

QDateTime Upmender::now() const { return mOptions.now ? mOptions.now() : QDateTime::currentDateTimeUtc(); }

void Upmender::setListener(std::weak_ptr<UpmenderListener> listener) { mListener = std::move(listener); }

int Upmender::compareVersions(const QString& a, const QString& b) {
  return QVersionNumber::compare(QVersionNumber::fromString(a).normalized(),
                                 QVersionNumber::fromString(b).normalized());
}

QString Upmender::programFolder() const {
  if (!mOptions.programFolder.isEmpty()) return mOptions.programFolder;
  return QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).canonicalFilePath();
}

QString Upmender::signingKeyPath() const {
  const QString setting = serviceDefaults().stringForKey(QString::fromLatin1(kAppUpdateSigningKeyPathKey));
  return setting.isEmpty() ? programFolder() + QLatin1Char('/') + QString::fromLatin1(kAppUpdateSigningKeyFile)
                           : setting;
}

QString Upmender::imagePath(const AppUpdate& update) const {
  return NonVol::appUpdatePath() + QLatin1Char('/') + update.filename();
}

bool Upmender::verify(const AppUpdate& update, Error* failure) const {
  const QString image = imagePath(update);
  const QByteArray md5 = platform::md5OfFile(image);
  if (md5.isEmpty() || QString::fromLatin1(md5.toHex()).compare(update.md5(), Qt::CaseInsensitive) != 0) {
    if (failure)
      *failure =
          appUpdateError(kVastelAppUpdateChecksumError,
                         QStringLiteral("The downloaded update %1 does not match its checksum").arg(update.version()));
    return false;
  }
  const platform::SignatureCheck check =
      platform::verifyFileSignature(image, image + QStringLiteral(".sig"), signingKeyPath());
  if (check != platform::SignatureCheck::Valid) {
    DLOG_WARN("Upmender: the update image {} failed its signature check: {}", image,
              platform::signatureCheckText(check));
    if (failure)
      *failure = appUpdateError(check == platform::SignatureCheck::NoSignature ? kVastelAppUpdateNoSignatureError
                                                                               : kVastelAppUpdateSignatureError,
                                QStringLiteral("The signature check of update %1 failed: %2")
                                    .arg(update.version(), QString::fromLatin1(platform::signatureCheckText(check))));
  }
  return check == platform::SignatureCheck::Valid;
}

AppUpdateProgress Upmender::progress() const {
  std::lock_guard lock(mMutex);
  return mProgress;
}

std::optional<AppUpdate> Upmender::update() const {
  std::lock_guard lock(mMutex);
  return mUpdate;
}

std::optional<AppUpdateProgress> Upmender::applicationUpdateProgress() { return progress(); }

void Upmender::checkForApplicationUpdate(bool userInitiated) { checkServerForUpdates(userInitiated); }

void Upmender::installApplicationUpdate(bool userInitiated) { startUpdate(true, userInitiated); }

// ---- Start-up and the scheduled checks

void Upmender::start() {
  mOptions.downloads->addDownloadEventDelegate(shared_from_this());
  auto& defaults = serviceDefaults();
  std::optional<AppUpdate> stored =
      AppUpdate::fromDictionary(defaults.dictionaryForKey(QString::fromLatin1(kAppUpdateKey)));
  if (stored && compareVersions(installedVersion(), stored->version()) >= 0) {
    DLOG_INFO("Update version {} found, but application is already on version {}. Removing old update.",
              stored->version(), installedVersion());
    defaults.removeObjectForKey(QString::fromLatin1(kAppUpdateKey));
    removeImageFiles(imagePath(*stored));
    stored.reset();
  }

  const QDateTime current = now();
  QDateTime next = defaults.dateForKey(QString::fromLatin1(kNextApplicationUpdateCheckKey));
  if (!next.isValid()) {
    const auto random = mOptions.random ? mOptions.random : [] { return QRandomGenerator::global()->generate(); };
    const qint64 days = random() % 7, hours = random() % 24, minutes = random() % 60;
    next = current.addDays(-days).addSecs(-(hours * 3600 + minutes * 60));
  }
  const bool due = next < current;
  if (due) {
    next = next.addSecs(kApplicationUpdateCheckIntervalSeconds);
    defaults.setObject(next, QString::fromLatin1(kNextApplicationUpdateCheckKey));
  }

  // The timer's first tick at the next check date, then every 14 days.
  std::weak_ptr<Upmender> weak = weak_from_this();
  mTimer = new QTimer();
  mTimer->setSingleShot(true);
  mTimer->setInterval(
      static_cast<int>(std::clamp<qint64>(current.msecsTo(next), 0, kApplicationUpdateCheckIntervalSeconds * 1000)));
  QObject::connect(mTimer, &QTimer::timeout, mTimer, [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->mTimer->setSingleShot(false);
    self->mTimer->setInterval(static_cast<int>(kApplicationUpdateCheckIntervalSeconds * 1000));
    self->mTimer->start();
    self->checkForUpdates(false);
  });
  mTimer->start();

  if (due) {
    platform::dispatchMainAfter(mOptions.dueCheckDelayMs, [weak] {
      if (auto self = weak.lock()) self->checkForUpdates(false);
    });
  } else if (stored) {
    if (verify(*stored)) onUpdateReady(*stored, false);
    else startUpdateDownload(*stored);
  }
}

void Upmender::checkServerForUpdates(bool userInteractive) {
  DLOG_INFO("Upmender: checkServerForUpdates");
  checkForUpdates(userInteractive);
}

void Upmender::checkForUpdates(bool userInteractive) {
  const QVariantMap overrides = platform::PropertyList::readDictionaryOrEmpty(NonVol::overridesPath());
  if (overrides.value(QString::fromLatin1(kSkipAppUpdateCheckKey)).toBool()) {
    DLOG_INFO("Upmender: App updates turned off by user. Skipping.");
    changeProgressState(kAppUpdateIdle);
    return;
  }
  DLOG_INFO("Upmender: Checking for application updates");
  {
    std::lock_guard lock(mMutex);
    if (mProgress.state() == kAppUpdateChecking || mProgress.state() == kAppUpdateDownloading) return;
    mDownloadRetries = 0;
  }
  changeProgressState(kAppUpdateChecking);
  auto request = mOptions.requests->serverRequestWithDelegate(std::make_shared<AppUpdateDelegate>(userInteractive));
  mRequest = request;
  std::weak_ptr<Upmender> weak = weak_from_this();
  performUnpackedRequest<AppUpdateDelegate::Result>(
      *request,
      [weak](const std::optional<AppUpdate>& update, const std::optional<Error>& error) {
        platform::dispatchMain([weak, update, error] {
          if (auto self = weak.lock()) self->checkFinished(update, error);
        });
      },
      false);
}

void Upmender::checkFinished(const std::optional<AppUpdate>& found, const std::optional<Error>& error) {
  mRequest.reset();
  if (error) {
    DLOG_WARN("Check for application updates failed: {}", error->localizedDescription());
    changeProgressState(kAppUpdateFailed, errorUserInfo(error));
    return;
  }
  resetCheckDate();
  if (found) {
    DLOG_INFO("Upmender: Application Update found: {} isRequired: {}", found->version(),
              found->isRequired() ? "true" : "false");
    verifyUpdate(*found);
    return;
  }
  DLOG_INFO("Upmender: nil server response");
  {
    std::lock_guard lock(mMutex);
    mUpdate.reset();
  }
  cancelDownload();
  changeProgressState(kAppUpdateIdle);
}

void Upmender::resetCheckDate() {
  auto& defaults = serviceDefaults();
  const QDateTime next = defaults.dateForKey(QString::fromLatin1(kNextApplicationUpdateCheckKey));
  if (next.isValid() && next < now())
    defaults.setObject(next.addSecs(kApplicationUpdateCheckIntervalSeconds),
                       QString::fromLatin1(kNextApplicationUpdateCheckKey));
}

// ---- Verification and download

void Upmender::verifyUpdate(const AppUpdate& candidate) {
  bool replaced = false;
  {
    std::lock_guard lock(mMutex);
    if (mUpdate && !(*mUpdate == candidate)) {
      mUpdate.reset();
      mDownloadRetries = 0;
      replaced = true;
    }
  }
  if (replaced) {
    DLOG_INFO("Upmender: Existing update is not the newest");
    cancelDownload();
    serviceDefaults().removeObjectForKey(QString::fromLatin1(kAppUpdateKey));
  }
  std::weak_ptr<Upmender> weak = weak_from_this();
  platform::dispatchGlobal([weak, candidate] {
    auto self = weak.lock();
    if (!self) return;
    Error failure;
    const bool valid = self->verify(candidate, &failure);
    const std::optional<Error> reason = valid ? std::nullopt : std::optional<Error>(failure);
    platform::dispatchMain([weak, candidate, valid, reason] {
      if (auto self = weak.lock()) self->verified(candidate, valid, reason);
    });
  });
}

void Upmender::verified(const AppUpdate& candidate, bool valid, const std::optional<Error>& failure) {
  if (valid) return onUpdateReady(candidate, true);
  std::optional<Error> error;
  bool again = false;
  {
    std::lock_guard lock(mMutex);
    again = ++mDownloadRetries < 2;
    error = mDownloadError;
  }
  if (again) return startUpdateDownload(candidate);
  // What the check found says what failed (a signature that never came is missing); an image
  // that did not come whole fails its checksum, for which the download's own failure says more.
  if (failure && (!error || failure->code() != kVastelAppUpdateChecksumError)) error = failure;
  DLOG_WARN("Upmender: Download of application update failed: {}", error ? error->localizedDescription() : QString());
  // The user is told which update failed, and why.
  AppUpdateInfo userInfo = errorUserInfo(error);
  userInfo.version = candidate.version();
  changeProgressState(kAppUpdateFailed, userInfo);
}

void Upmender::startUpdateDownload(const AppUpdate& update) {
  const QString image = imagePath(update);
  removeImageFiles(image);
  NonVol::ensureFolder(NonVol::appUpdatePath());
  changeProgressState(kAppUpdateDownloading);
  auto imageFile = std::make_shared<AppUpdateFile>(update.url(), update.filename(), update.md5(), update.size());
  {
    std::lock_guard lock(mMutex);
    mProgress.setPercentDownloaded(0.0);
    mDownloadError.reset();
    mDownloadingUpdate = update;
    mSignatureKey.clear();
    mImageKey.clear();
  }
  const QString key = mOptions.downloads->addDownload(imageFile, NonVol::appUpdatePath(), {}, true, true);
  std::lock_guard lock(mMutex);
  if (mDownloadingUpdate && *mDownloadingUpdate == update && mImageKey.isEmpty() && mSignatureKey.isEmpty())
    mImageKey = key;
}

void Upmender::cancelDownload() {
  QSet<QString> keys;
  {
    std::lock_guard lock(mMutex);
    if (!mImageKey.isEmpty()) keys.insert(mImageKey);
    if (!mSignatureKey.isEmpty()) keys.insert(mSignatureKey);
    mImageKey.clear();
    mSignatureKey.clear();
  }
  if (!keys.isEmpty()) mOptions.downloads->cancelDownloads(keys);
}

void Upmender::downloadProgress(const QString&, const FileInfoPtr& info, quint64 bytesDownloaded) {
  std::optional<AppUpdateProgress> copy;
  {
    std::lock_guard lock(mMutex);
    if (!mDownloadingUpdate || !info || info->relativePath() != mDownloadingUpdate->filename()) return;
    const double before = mProgress.percentDownloaded();
    // An unknown size shows 0 %.
    const quint64 size = mDownloadingUpdate->size();
    const double percent = size == 0 ? 0.0 : double(bytesDownloaded) * 100.0 / double(size);
    mProgress.setPercentDownloaded(percent);
    if (percent - std::trunc(before) > 1.0) copy = mProgress;
  }
  if (!copy) return;
  std::weak_ptr<UpmenderListener> listener = mListener;
  platform::dispatchMain([listener, progress = *copy] {
    if (auto l = listener.lock()) l->applicationUpdateProgressChanged(progress);
  });
}

void Upmender::downloadEnded(const QString& opKey, const FileInfoPtr& info) {
  std::optional<AppUpdate> update;
  bool signatureDone = false;
  {
    std::lock_guard lock(mMutex);
    if (!mDownloadingUpdate || !info) return;
    if (info->relativePath() == mDownloadingUpdate->filename()) {
      update = mDownloadingUpdate;
    } else if (opKey == mSignatureKey ||
               info->relativePath() == mDownloadingUpdate->filename() + QStringLiteral(".sig")) {
      signatureDone = true;
    } else {
      return;
    }
  }
  if (update) {
    // The image is in place with its MD5; its detached signature comes next.
    auto signature = std::make_shared<AppUpdateFile>(signatureUrl(update->url()),
                                                     update->filename() + QStringLiteral(".sig"), QString(), 0);
    const QString key = mOptions.downloads->addDownload(signature, NonVol::appUpdatePath(), {}, true, false);
    std::lock_guard lock(mMutex);
    mImageKey.clear();
    mSignatureKey = key;
    return;
  }
  if (signatureDone) {
    std::weak_ptr<Upmender> weak = weak_from_this();
    platform::dispatchMain([weak] {
      if (auto self = weak.lock()) self->downloadComplete(std::nullopt);
    });
  }
}

void Upmender::download(const QString&, const FileInfoPtr& info, const Error& didFailWithError) {
  {
    std::lock_guard lock(mMutex);
    if (!mDownloadingUpdate || !info) return;
    const QString name = info->relativePath();
    if (name != mDownloadingUpdate->filename() && name != mDownloadingUpdate->filename() + QStringLiteral(".sig"))
      return;
  }
  std::weak_ptr<Upmender> weak = weak_from_this();
  platform::dispatchMain([weak, didFailWithError] {
    if (auto self = weak.lock()) self->downloadComplete(didFailWithError);
  });
}

void Upmender::downloadCancelled(const QString&, const FileInfoPtr&) {}

void Upmender::downloadComplete(const std::optional<Error>& error) {
  std::optional<AppUpdate> update;
  {
    std::lock_guard lock(mMutex);
    mImageKey.clear();
    mSignatureKey.clear();
    mDownloadError = error;
    update = mDownloadingUpdate;
  }
  DLOG_INFO("Upmender: downloadComplete");
  if (error) DLOG_WARN("Upmender: download didFailWithError:{}", error->localizedDescription());
  if (update) verifyUpdate(*update);
}

// ---- Ready and install

void Upmender::onUpdateReady(const AppUpdate& update, bool start) {
  DLOG_INFO("Upmender: Application Update [{}] ready for install.", update.version());
  {
    std::lock_guard lock(mMutex);
    mDownloadingUpdate.reset();
    mUpdate = update;
  }
  serviceDefaults().setObject(update.toDictionary(), QString::fromLatin1(kAppUpdateKey));
  changeProgressState(kAppUpdateReady, readyUserInfo(update));
  if (start) startUpdate(false, false);
}

bool Upmender::startUpdate(bool clientInitiated, bool userInitiated) {
  std::optional<AppUpdate> update = this->update();
  if (!update) {
    DLOG_INFO("Upmender: update is nil");
    return false;
  }
  const QVariant automatic = platform::UserDefaults::forDomain(kVastelApplicationClientBundleId)
                                 .objectForKey(QString::fromLatin1(kAutomaticApplicationUpdatesKey));
  if (!userInitiated && !update->isRequired() && automatic.isValid() && !automatic.toBool()) {
    DLOG_INFO("Upmender: Skipping non-required update, per user prefs");
    return false;
  }
  if (!mDelegate || !mDelegate->canInstallApplicationUpdate(*update, clientInitiated)) {
    DLOG_INFO("Upmender: Delegate canceled app update");
    return false;
  }
  {
    std::lock_guard lock(mMutex);
    mUpdate.reset();
  }
  mDelegate->willStartApplicationUpdate(*update);
  if (!launchUpdater(*update, clientInitiated, userInitiated)) {
    mDelegate->startApplicationUpdateFailed(*update);
    return false;
  }
  serviceDefaults().removeObjectForKey(QString::fromLatin1(kAppUpdateKey));
  mDelegate->didStartApplicationUpdate(*update);
  return true;
}

bool Upmender::userAgrees(const AppUpdate& update) {
  const bool required = update.isRequired();
  const ServiceAlert alert{
      required ? QStringLiteral("ApplicationUpdateRequiredDialogTitle")
               : QStringLiteral("ApplicationUpdateDialogTitle"),
      required ? QStringLiteral("ApplicationUpdateRequiredDialogBody") : QStringLiteral("ApplicationUpdateDialogBody"),
      update.version(), QStringLiteral("ApplicationUpdateInstallNow"),
      required ? QString() : QStringLiteral("ApplicationUpdateDontInstallNow")};
  if (mOptions.prompter->ask(alert) == ServicePrompter::Answer::SecondButton && !required) {
    DLOG_INFO("User declined optional update");
    return false;
  }
  return true;
}

bool Upmender::launchUpdater(const AppUpdate& update, bool clientInitiated, bool userInitiated) {
  const QString updater =
      mOptions.updaterPath.isEmpty()
          ? platform::Bundle::helperProgramPath(programFolder() + QStringLiteral("/bin"), kUpdaterProgramName)
          : mOptions.updaterPath;
  // A fresh folder only this user can enter, so nobody can swap the copy before it starts.
  QByteArray folderTemplate = QFile::encodeName(QDir::tempPath() + QStringLiteral("/upmender-XXXXXX"));
  const char* folder = ::mkdtemp(folderTemplate.data());
  const QString copy = folder ? QFile::decodeName(folder) + QLatin1Char('/') + kUpdaterProgramName : QString();
  if (!folder || !QFile::copy(updater, copy) ||
      !QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
    DLOG_ERROR("Upmender: Unable to copy updater to temp directory. Aborting install with error: {}", updater);
    if (folder) QDir(QFile::decodeName(folder)).removeRecursively();
    return false;
  }
  const QStringList arguments{
      QStringLiteral("-update"),  imagePath(update),
      QStringLiteral("-current"), programFolder(),
      QStringLiteral("-restart"), clientInitiated ? QStringLiteral("client") : QStringLiteral("service")};
  if (!userInitiated && !userAgrees(update)) return false;
  if (!QProcess::startDetached(copy, arguments)) {
    DLOG_ERROR("Upmender: Failed to start update application. Aborting update with error: {}", copy);
    return false;
  }
  return true;
}

void Upmender::changeProgressState(qint32 state, const AppUpdateInfo& userInfo) {
  AppUpdateProgress copy;
  {
    std::lock_guard lock(mMutex);
    if (mProgress.state() == state) return;
    mProgress.setState(state);
    mProgress.setUserInfo(userInfo);
    copy = mProgress;
  }
  std::weak_ptr<UpmenderListener> listener = mListener;
  platform::dispatchMain([listener, copy] {
    if (auto l = listener.lock()) l->applicationUpdateProgressChanged(copy);
  });
}
