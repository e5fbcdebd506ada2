#pragma once
// The upload sync: a device operation that copies a device's new activity files, and the other
// files the fitness web service wants from it, to the computer and uploads them.
//
//   start        reads the device's fitness-service token and asks the sync manager for the
//                upload settings kept to the consented upload locations (barrier 1 holds the
//                device step until they are known);
//   device step  (device access) finds the files of the upload data types on the device, the
//                pending uploads left on the computer by an earlier sync and what the upload
//                records say was uploaded before; copies the needed files into the device's
//                "PendingSyncUploads" folder; then gives the device up unless files are to be
//                deleted from it;
//   upload loop  asks which activity files the service holds already, sends one request per file
//                and upload location, one upload at a time, follows an accepted activity file by
//                polling its status URL (after the wait the service asks for, on a connection
//                of its own, while the next files' uploads go on: up to kMostFilesAcknowledging
//                files wait so, and a wellness file goes only once every earlier file is
//                acknowledged), records each
//                finished file (CompletedUploadsV2_<type>.plist), removes its computer copy and,
//                at the end, deletes the due activity files from the device and settles the
//                outcome.
//
// A file that fails (it cannot be copied, its upload gets no answer, its acknowledgement fails or
// does not come in time) keeps its computer copy and is neither recorded nor deleted from the
// device: the next sync tries it again. A file the service refuses for what it is (not a FIT
// file, too large, of a kind it does not take) is set aside instead (set_aside of
// UploadRecords.h): its copy kept apart, its name and the service's reason published with the
// result, and left alone by the next syncs until the device writes it anew; it is no failure of
// the sync, which goes on with the others. Names from the device and from the server answers that
// become paths on the computer are checked first (safe_paths); an upload location or status URL
// outside the fitness service's hosts fails its file before anything is sent (upload_hosts).
//
// Threads: the start runs on the main thread; the device step on the shared thread pool, where it
// blocks while it waits for the device and for the settings (its copies go in the lanes the
// device's agent takes, the second on a thread of its own, their shared state under
// mCopyMutex); the upload loop goes on where each
// answer arrives, on the request layer's thread, whose timer also runs the acknowledgement waits:
// its steps are short and send the next request on the sync's connection at once (where the
// requests go out in the order sent, one after another), while the end of the uploads (device
// deletions, the records' flush) goes to the pool. The steps run on that one thread, so the
// operation's own fields need no lock; only the requests in flight are guarded, for cancel.

#include "core/oauth/OAuthInfo.h"
#include "core/sync/UploadRecords.h"
#include "core/util/OrderedDictionary.h"
#include "download-manager/DownloadManager/Util/SampleBuffer.h"
#include "platform/Dispatch.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/AbstractDeviceOperation.h"
#include "service/pellamService/operations/sync/SyncUploadFile.h"
#include "service/pellamService/operations/sync/UploadDelegate.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <functional>
#include <memory>
#include <mutex>

class DeviceAgent;
class MatchesResponse;
class ServerRequest;
namespace webnet {
class KeptConnection;
}
struct CheckConsentsRequest;

// Posted when the service took a file but reported that the device is not the active activity
// tracker; the object is {"unitID": unit id}.
inline const QString kUploadSucceededShowActivityTrackingErrorNotification =
    QStringLiteral("UploadSucceededShowActivityTrackingErrorNotification");

// Activity sync, in the system's own error domain: a device folder that holds more files than
// one sync takes.
inline constexpr VastelErrorCode kVastelSyncFolderTooLargeError = static_cast<VastelErrorCode>(262);
// Activity sync: a file larger than one sync takes (kLargestSyncFile); refused before it is
// copied, it is neither copied nor uploaded.
inline constexpr VastelErrorCode kVastelSyncFileTooLargeError = static_cast<VastelErrorCode>(263);
// Activity sync: the fitness service refused the file for what it is (the message is its reason);
// the file is set aside.
inline constexpr VastelErrorCode kVastelSyncFileRefusedError = static_cast<VastelErrorCode>(264);

// The largest file the upload sync copies from a device and uploads. No file a device records
// comes near it: an activity recorded every second for 100 hours (some 360,000 records of a few
// tens of bytes) takes less than 20 MB, a day's wellness files far less. A larger file is damaged
// or no activity at all (a sparse file of gigabytes costs the device nothing and would cost the
// computer that much disk); and since the start time for the activity matches is read from a
// file whole, the limit also keeps that read within the sync's memory budget of 64 MiB.
inline constexpr quint64 kLargestSyncFile = 32 * 1024 * 1024;

// What the upload sync asks of the sync manager.
class SyncUploadHost {
 public:
  virtual ~SyncUploadHost() = default;
  using SettingsCompletion = std::function<void(const std::optional<QList<UploadSettingsDataType>>& dataTypes,
                                                const std::optional<Error>& error)>;
  // The device's upload settings kept to the locations whose consents are granted; the
  // completion runs once, on any thread.
  virtual void getConsentedUnitUploadSettings(quint32 unitID, bool isSync, SettingsCompletion completion) = 0;
  // Queues the recommended firmware behind the upload, for devices that take it with a sync.
  virtual void startAutoFirmwareUpdate(const std::shared_ptr<XMLDevice>& device) = 0;
};

// The neighbours of the upload sync; the service sets them once at start-up.
struct SyncUploadEnvironment {
  // The device agents (null: the shared device I/O facade's).
  std::function<std::shared_ptr<DeviceAgent>(const MountPointPtr&)> agents;
  std::weak_ptr<SyncUploadHost> host;
  // Stores the time of the device's last fitness-service sync.
  std::function<void(const QDateTime& date, quint32 unitID)> setLastKinexaSync;
  // Shows a user notification.
  std::function<void(const QString& title, const QString& message, quint32 action, quint32 unitID)> notify;
  // Runs the consent rules again after the service refused an upload for want of consent.
  std::function<void(const CheckConsentsRequest& request)> recheckConsents;
  // The clock of the acknowledgements (null: the system clock) and how a wait is scheduled (null:
  // a timer of the request thread; a block given here is handed on to the request thread).
  std::function<QDateTime()> clock;
  std::function<void(int milliseconds, platform::Block block)> after;
  // How long an accepted activity file may take to be acknowledged, in seconds.
  double acknowledgementWindow = 30.0;
  // The most files a device folder of an upload data type may hold: a sync of a larger one fails
  // with kVastelSyncFolderTooLargeError before it copies anything (its memory grows with the
  // files it takes, some kilobytes each).
  qsizetype mostFilesInAFolder = 25000;
  // The folder of copies of an ANT device's other new files (null: a private folder, mode 0700,
  // in the service's cache folder).
  QString temporaryFolder;
};

class SyncUploadOperation : public AbstractDeviceOperation, public ProgressDelegate {
 public:
  SyncUploadOperation(std::shared_ptr<XMLDevice> device, bool autoUpdate, SyncUploadEnvironment environment,
                      std::shared_ptr<UsageTelemetryClient> telemetry = {});
  ~SyncUploadOperation() override;

  // "SyncUpload-<unit id>", operation type 2048.
  static OperationToken tokenForDevice(quint32 unitID);
  // The text a failed file's FailedFileInfo carries for the code of its error.
  static QString friendlyErrorMessageForResponseCode(qint64 code);
  // True for the data types of which a device holds many files, each uploaded once.
  static bool isMultiFileType(const QString& dataTypeName);
  // True for the FIT file types of which a device holds one file, copied every time.
  static bool isSingletonFile(qint32 fitType);
  // The creation date of file attributes as a medium date and short time of the current locale.
  static QString fileCreationDate(const QVariantMap& attributes);
  // The fixed text of a date in ANT cache names: "yyyy-MM-dd HH:mm:ss +0000", in UTC.
  static QString cacheDateText(const QDateTime& date);

  bool autoUpdate() const { return mAutoUpdate; }
  // The files to upload in the order they were found (for tests and the progress).
  QList<SyncUploadFilePtr> uploadFiles() const { return mUploadFiles.allValues(); }
  const upload_records::Records& completedUploads() const { return mCompletedUploads; }
  const QString& cacheDir() const { return mCacheDir; }
  const QString& kinexaUploadsPath() const { return mKinexaUploadsPath; }

  // ProgressDelegate: copy progress of the device I/O.
  void transferProgressSent(quint64 sent, quint64 total, double speedKB) override;

  // ---- Finding the files (called by the device step).
  QList<SyncUploadFilePtr> setupUploadFilesForStorageLocation(quint64 location);
  QList<SyncUploadFilePtr> setupUploadFilesForFiles(const std::optional<QStringList>& files, quint64 location);
  // The name a device file is known by in the files to upload and in the upload records: on
  // ANT-FS devices its creation date and file number; on the others its path on its storage, the
  // memory card's behind "SD/", so that files of one name in two folders stay two files.
  QString getFileCacheNameForPath(const QString& devicePath, quint64 location = kStorageLocationInternal);
  // The stamp of a device file's upload record: its size and modification time, which change when
  // the device writes the file anew under its name.
  static QString recordStamp(const QVariantMap& attributes);
  // A file is recorded by its record (cache name and stamp): a file written anew since is not.
  // Records without a stamp still count for the cache name, and the older ones that named a file
  // by its last path component alone for every file of that name (nothing recorded before is
  // sent again).
  static bool isRecorded(const QSet<QString>& records, const QString& cacheName, const QString& record);
  // Takes a file's records out of a record set, in every form they may have.
  static void forgetRecord(QSet<QString>& records, const QString& cacheName, const QString& record);
  // True when every due deletion succeeded.
  bool deleteCompletedFiles(QList<SyncUploadFilePtr>& files);
  void loadUploadRecords();
  void saveUploadRecords();

 protected:
  void onStart() override;
  void onAllowDeviceAccess() override;
  void onCancel() override;
  void onUpdateEnded() override {}

 private:
  struct DeviceSource;
  class RecordWriter;
  std::shared_ptr<SyncUploadOperation> self();
  std::shared_ptr<DeviceAgent> agent() const;
  void settingsArrived(const std::optional<QList<UploadSettingsDataType>>& dataTypes,
                       const std::optional<Error>& error);
  void deviceStep();
  void findAntFiles(QList<TransferObject>& otherNewFiles);
  bool copyFiles();
  void failCopiedFile(const SyncUploadFilePtr& file, const Error& error);
  // Hands the files' list to the user interface (`always`, or after enough changes).
  void publishFiles(bool always = false);
  void raiseProgress(double amount);
  void setFilePercent(const SyncUploadFilePtr& file, double value);
  // The progress of the copy of `file` (null: of the device step's other reads).
  void copyProgress(const SyncUploadFilePtr& file, quint64 sent, quint64 total, double speedKB);

  // Search.
  QList<SyncUploadFilePtr> getEligibleUploadsFromFiles(const QStringList& files, const DeviceDataType& dataType,
                                                       const DataTypeContainer& container,
                                                       const std::shared_ptr<const UploadSettingsDataType>& upload,
                                                       quint64 location);
  bool fileAttributesMatchForDataType(const DeviceDataType& dataType, const QString& file, const QString& fullPath,
                                      const QString& matchingDataTypeName);
  SyncUploadFilePtr getSyncUploadFileFromDataType(const DeviceDataType& dataType, const DataTypeContainer& container,
                                                  const std::shared_ptr<const UploadSettingsDataType>& upload,
                                                  const QString& fullPath, quint64 location);
  void findPendingUploadFiles(const std::shared_ptr<const UploadSettingsDataType>& upload,
                              const DataTypeContainer& container);
  bool shouldDeleteFilesOf(const SyncUploadFile& file) const;
  // A file larger than kLargestSyncFile fails with the reason before anything is copied; true
  // when it was refused so.
  bool refuseIfTooLarge(const SyncUploadFilePtr& file);

  // Upload loop.
  void checkForMatches();
  void askForMatches(QList<QStringList> batches, qsizetype index, std::optional<MatchesResponse> answered);
  void uploadWithMatches(const std::optional<MatchesResponse>& matches);
  void uploadToNextLocation();
  void sendRequest(const std::shared_ptr<UploadDelegate>& request);
  // The answer of the upload out is judged: the file's request ended, the next may go. `held`: the
  // service answered that it has the file already.
  void uploadEnded(const std::shared_ptr<UploadDelegate>& request, const std::optional<Error>& failure, bool fileFailed,
                   qint64 status = 0, bool held = false);
  // Sends the query on one of the sync's connections (null: the uploads' one), behind the
  // requests sent there before; the completion runs on `queue` unless the operation is cancelled
  // first.
  template <typename Result>
  void send(const std::shared_ptr<ServerRequestDelegate>& query, QueryCompletion<Result> completion,
            DelegateQueue queue = ServerRequest::requestThreadQueue(),
            std::shared_ptr<webnet::KeptConnection> connection = nullptr);
  void judgeAnswer(const std::shared_ptr<UploadDelegate>& request, const std::optional<UploadResponse>& response,
                   const std::optional<Error>& error);
  // The service refused an upload for want of consent: the rules run again, the operation fails.
  void consentRevoked();
  void judgeImportFailures(const std::shared_ptr<UploadDelegate>& request, const UploadResponse& response,
                           const std::optional<Error>& error);
  // Polls the status of an accepted activity until the service confirms it (`done` without a
  // failure) or the file fails (`done` with its error).
  void ackActivityFitFile(const UploadResponse& response, const std::shared_ptr<UploadDelegate>& request,
                          const QDateTime& ackStart, std::function<void(const std::optional<Error>& failure)> done);
  void checkHasMultiTracker(const UploadResponse& response, std::function<void()> completion);
  void ackLastFitFile(const UploadResponse& response, std::function<void()> completion);
  void pollStatus(const QUrl& url, qint64 delayMs, std::function<void(qint64 status)> answer);
  // One request of the file ended (`status`: the HTTP status of the answer); the file is
  // finished, or counted failed, once all its ordinary requests have ended.
  void requestEnded(const std::shared_ptr<UploadDelegate>& request, const std::optional<Error>& failure,
                    bool fileFailed, qint64 status = 0, bool held = false);
  void finishFileUpload(const SyncUploadFilePtr& file, qint64 statusCode);
  void onUploadCompleted(const SyncUploadFilePtr& file);
  void onActivityFileCompleted(const SyncUploadFilePtr& file);
  void copyFileToProxy(const SyncUploadFilePtr& file);
  void displaySyncError();
  void endUploads();
  // The service refused the file itself: `reason` is its own word, else the text for `code`.
  static Error refusal(const QString& reason, qint64 code);
  static bool isRefused(const SyncUploadFile& file);
  // Whether the file found now is one set aside before, as it was then (its record unchanged).
  bool isSetAside(const QString& dataType, const QString& record) const;
  // The files set aside after this sync: this sync's refused files join (their copies kept apart),
  // earlier ones stay while their files are on the device as they were; written to the device
  // folder, and what the result publishes of them.
  QList<SetAsideUpload> settleSetAside();
  QDateTime now() const;
  void after(int milliseconds, platform::Block block);

  const bool mAutoUpdate;
  const SyncUploadEnvironment mEnvironment;
  std::shared_ptr<XMLDevice> mDevice;
  QString mDeviceFolder;
  QString mCacheDir;
  QString mKinexaUploadsPath;
  SampleBuffer mSpeedBuffer{60};
  QList<std::shared_ptr<const UploadSettingsDataType>> mDataTypes;
  std::optional<OAuthInfo> mOAuth;
  OrderedDictionary<QString, SyncUploadFilePtr> mUploadFiles;
  QList<SyncUploadFilePtr> mInternalFilesForUpload;
  QList<SyncUploadFilePtr> mFilesToDelete;
  upload_records::Records mCompletedUploads;
  // The files set aside by earlier syncs, those of them this sync's search found as they were
  // (by data type and record), and whether the search looked everywhere (an absent memory card
  // leaves its files unseen: their entries stay).
  QList<set_aside::Entry> mSetAside;
  QSet<QString> mSetAsideSeen;
  bool mSearchIncomplete = false;
  // Each data type's records by the cache name they name (made at the first file that needs
  // them), and the record a file found now replaces once it is finished: a file written anew
  // under its name keeps one record, its latest.
  QHash<QString, QHash<QString, QString>> mRecordsByName;
  QHash<QString, QString> mReplacedRecords;
  // Writes the finished files' records beside the uploads (made at the first one).
  std::shared_ptr<RecordWriter> mRecordWriter;
  QList<std::shared_ptr<UploadDelegate>> mUploadDelegates;
  // Requests of each file still to end (by unique id), and whether one of them failed the file:
  // a file with several locations is finished only once all of them have ended.
  QHash<QString, int> mOpenRequests;
  // The files (by unique id) a request of which the service took as new, and how many of them
  // were finished: the files this sync sent (not those the service had, nor those not sent).
  QSet<QString> mTakenAsNew;
  int mSentFiles = 0;
  // Publications of the files' list over the changes of every file (see publishFiles).
  static constexpr qsizetype kPublicationsPerPass = 64;
  qsizetype mChangesUnpublished = 0;
  // The sum of the files' percentComplete.
  double mPercentSum = 0;
  double mProgressPerFile = 0;
  double mProgressValue = 0;
  quint64 mTotalSize = 0;
  quint64 mTotalTransfered = 0;
  // The copy lanes' shared state: the files' states, the progress and the publications.
  std::mutex mCopyMutex;
  SyncUploadFilePtr mLastFile;
  std::optional<QDateTime> mAckLastFitFileStart;

  // The upload loop (on the request thread): an upload's answer is awaited or judged, the files
  // waiting for their acknowledgement, and whether the loop has ended (or stopped for good).
  static constexpr int kMostFilesAcknowledging = 16;
  bool mUploadOut = false;
  int mAcknowledging = 0;
  bool mUploadsStopped = false;

  // The connection the matches and the uploads go out on, one after another, and the one of the
  // status checks: a file's check never waits behind a later file's upload, so a server that
  // goes down during that upload has confirmed (and the file is recorded) what it confirmed.
  const std::shared_ptr<webnet::KeptConnection> mConnection;
  const std::shared_ptr<webnet::KeptConnection> mStatusConnection;
  std::mutex mRequestMutex;
  // The requests sent and not yet answered, by key, and the keys of those that answered before
  // they were kept; guarded by mRequestMutex.
  quint64 mLastRequestKey = 0;
  QHash<quint64, std::shared_ptr<ServerRequest>> mServerRequests;
  QSet<quint64> mEndedRequests;
};
