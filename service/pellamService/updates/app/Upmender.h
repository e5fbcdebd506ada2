#pragma once
// The service's self-updater. It asks the application-update query whether a newer version
// exists (a due check every 14 days, and on request), downloads the update image and its
// detached signature into the application-update folder through the download manager, and
// holds an update as ready only when the image's MD5 matches and its signature verifies with
// the pinned public key (the setting "AppUpdateSigningKeyPath", by default the installed
// program folder's share/dodoze-ostrel/app-update-signing-key.pem). A ready update is kept in
// the user defaults across restarts. Starting the install copies the updater program into a
// fresh private folder and starts it detached, without a shell, with the image, the installed
// program folder and the program to restart.
//
// States (AppUpdateProgress): 0 idle, 1 checking, 2 downloading, 3 ready, 4 failed. Checks,
// downloads' results and installs run on the main thread; verification of an image runs on
// a background thread; the progress may be read from any thread.

#include "core/IPC/IPCApplicationUpdateCalls.h"
#include "core/updates/DeviceStatus.h"
#include "download-manager/DownloadManager/DownloadManager.h"
#include "service/pellamService/query/AppUpdate.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ServerRequest;
class ServerRequestFactory;
class ServicePrompter;

inline constexpr char kAppUpdateKey[] = "app_update_key";
inline constexpr char kNextApplicationUpdateCheckKey[] = "next_application_update_check";
inline constexpr char kSkipAppUpdateCheckKey[] = "skip_app_update_check";
inline constexpr char kAutomaticApplicationUpdatesKey[] = "automatic_application_updates";
inline constexpr char kAppUpdateSigningKeyPathKey[] = "AppUpdateSigningKeyPath";
inline constexpr char kAppUpdateSigningKeyFile[] = "share/dodoze-ostrel/app-update-signing-key.pem";
inline constexpr qint64 kApplicationUpdateCheckIntervalSeconds = 1209600;

// Decides whether an install may start and hears how it went (main thread).
class UpmenderDelegate {
 public:
  virtual ~UpmenderDelegate() = default;
  virtual bool canInstallApplicationUpdate(const AppUpdate& update, bool clientInitiated) = 0;
  virtual void willStartApplicationUpdate(const AppUpdate&) {}
  virtual void didStartApplicationUpdate(const AppUpdate& update) = 0;
  virtual void startApplicationUpdateFailed(const AppUpdate&) {}
};

// Told of every change of the progress, with a copy, on the main thread.
class UpmenderListener {
 public:
  virtual ~UpmenderListener() = default;
  virtual void applicationUpdateProgressChanged(const AppUpdateProgress& progress) = 0;
};

class Upmender : public ipc::ApplicationUpdateCalls,
                 public DownloadManagerDelegate,
                 public std::enable_shared_from_this<Upmender> {
 public:
  struct Options {
    // The clock and the random numbers of the first check date; null: the system's.
    std::function<QDateTime()> now;
    std::function<quint32()> random;
    // Where queries are made; null: plain requests.
    std::shared_ptr<ServerRequestFactory> requests;
    // The download queue; null: the shared one.
    std::shared_ptr<DownloadManager> downloads;
    // Who asks the user before an unattended install; null: modal message boxes.
    std::shared_ptr<ServicePrompter> prompter;
    // The installed version; empty: the program's bundle version (the one the query sends).
    QString installedVersion;
    // The installed program folder (holding bin/ and share/); empty: the folder above the
    // running program's bin/.
    QString programFolder;
    // The updater program to copy and start; empty: the program folder's updater (installed in
    // libexec/dodoze-ostrel, else in bin/).
    QString updaterPath;
    // The delay of a due check after start-up.
    int dueCheckDelayMs = 10000;
  };

  static std::shared_ptr<Upmender> create(Options options);
  ~Upmender() override;

  void setDelegate(UpmenderDelegate* delegate) { mDelegate = delegate; }
  void setListener(std::weak_ptr<UpmenderListener> listener);

  // Drops a stored update that is not newer than the installed version, schedules the checks,
  // and either runs a due check soon or makes a stored, verified update ready (or downloads
  // it again). Main thread.
  void start();

  // The IPC calls of the user-interface program.
  std::optional<AppUpdateProgress> applicationUpdateProgress() override;
  void checkForApplicationUpdate(bool userInitiated) override;
  void installApplicationUpdate(bool userInitiated) override;

  void checkServerForUpdates(bool userInteractive);
  // True when the updater program was started.
  bool startUpdate(bool clientInitiated, bool userInitiated);

  AppUpdateProgress progress() const;
  std::optional<AppUpdate> update() const;
  QString imagePath(const AppUpdate& update) const;
  QString signingKeyPath() const;
  QString programFolder() const;
  // The image on disk matches the update's MD5 and its signature verifies; otherwise `failure`
  // (when given) says which check failed.
  bool verify(const AppUpdate& update, Error* failure = nullptr) const;

  // Dotted versions compared component by component (7.3 is newer than 7.2.1): <0, 0, >0.
  static int compareVersions(const QString& a, const QString& b);

  // Download events (networking thread).
  void downloadProgress(const QString& opKey, const FileInfoPtr& info, quint64 bytesDownloaded) override;
  void downloadEnded(const QString& opKey, const FileInfoPtr& info) override;
  void download(const QString& opKey, const FileInfoPtr& info, const Error& didFailWithError) override;
  void downloadCancelled(const QString& opKey, const FileInfoPtr& info) override;

 private:
  explicit Upmender(Options options);
  QDateTime now() const;
  QString installedVersion() const;
  void checkForUpdates(bool userInteractive);
  void checkFinished(const std::optional<AppUpdate>& found, const std::optional<Error>& error);
  void resetCheckDate();
  void verifyUpdate(const AppUpdate& candidate);
  void verified(const AppUpdate& candidate, bool valid, const std::optional<Error>& failure);
  void startUpdateDownload(const AppUpdate& update);
  void downloadComplete(const std::optional<Error>& error);
  void cancelDownload();
  void onUpdateReady(const AppUpdate& update, bool start);
  void changeProgressState(qint32 state, const AppUpdateInfo& userInfo = {});
  bool launchUpdater(const AppUpdate& update, bool clientInitiated, bool userInitiated);
  bool userAgrees(const AppUpdate& update);

  Options mOptions;
  UpmenderDelegate* mDelegate = nullptr;
  std::weak_ptr<UpmenderListener> mListener;
  QPointer<QTimer> mTimer;

  mutable std::mutex mMutex;  // guards everything below
  AppUpdateProgress mProgress;
  std::optional<AppUpdate> mUpdate;
  std::optional<AppUpdate> mDownloadingUpdate;
  QString mImageKey;
  QString mSignatureKey;
  quint64 mDownloadRetries = 0;
  std::optional<Error> mDownloadError;
  std::shared_ptr<ServerRequest> mRequest;
};
