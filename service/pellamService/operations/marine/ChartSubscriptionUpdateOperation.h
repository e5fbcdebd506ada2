#pragma once
// Brings the charts of one chart subscription onto a chart card (a removable volume mounted at
// the destination D), keeping the card's chart manifest (D/Dodoze/Charts/manifest.db) current.
//
// A card whose manifest holds rows takes the update road: the server says, for the tiles the card
// holds, which files are new, changed or to be removed, and only those are fetched or removed;
// when that leaves nothing to do for this subscription (the card holds other charts only, or the
// answer lists no entry) the update goes on as a reinstall. A card without rows takes the
// reinstall road: the subscription's manifest and compressed packages are fetched into the chart
// download folder (named by their MD5, reused while the MD5 still matches) once the computer has
// room for them where they go, and the entries the new manifest lists (newer than the card's own
// rows) are extracted onto the card.
//
// Every download is https (or http to this computer), its 2xx answer checked against its MD5 and
// size before it is used (a mismatch leaves nothing behind); MD5s used as file names must be 32
// lower-case hexadecimal digits, and server paths stay below the chart folder. The card's rows
// that a step replaces or removes go in the transaction that writes their successors.
//
// Creation starts the update (the steps run one after another on the operation's own queue);
// progress goes out through `Services::notify` (by default marine_progress::notify, to the marine
// service) as phase 4 with the fraction of bytes done, then exactly one closing report: phase 8
// with 100, or phase 9 with 100 and the error under "progress_error" (logged). On success the date is stored under
// "<customer GUID>-<scrId>" in the download cache file. No connection to a manifest stays open
// after the end. An operation made as a size check only answers calculateSdSpaceNeeded(). A card
// pulled under the update ends it at once (its download stopped), also one plugged back in, with
// the error of a device that was disconnected; nothing more is written to the card then.

#include "DeviceLib/DeviceIO/VolumeFiles.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationToken.h"
#include "core/updates/marine/ChartSubscriptionRecords.h"
#include "platform/Dispatch.h"
#include "platform/Promise.h"
#include "service/pellamService/operations/marine/ChartManifestDatabase.h"

#include <QHash>
#include <functional>
#include <memory>
#include <mutex>

class CardWatch;
class DownloadManager;
class Workspace;

// The card's manifest, beneath the card's root.
inline constexpr char kCardManifest[] = "Dodoze/Charts/manifest.db";

class ChartSubscriptionUpdateOperation : public std::enable_shared_from_this<ChartSubscriptionUpdateOperation> {
 public:
  struct Services {
    // The user's application-support product folder (the chart download folder and the download
    // cache file lie below it); NonVol::appSupportPath() when empty.
    QString supportFolder;
    // Free bytes where a path lies; the file system's figure when unset.
    std::function<std::optional<quint64>(const QString& path)> freeSpace;
    // The download queue; the chart download queue of the service when null.
    std::shared_ptr<DownloadManager> downloads;
    // Where progress goes; the marine service when unset.
    std::function<void(const DeviceOpProgress&)> notify;
    // The workspace whose unmount of the card ends the update (CardWatch); the service's when null.
    std::shared_ptr<Workspace> workspace;
  };

  // With isSizeCheck false the update starts; the operation holds itself until its end.
  static std::shared_ptr<ChartSubscriptionUpdateOperation> create(const QString& destination,
                                                                  const ChartSubscription& subscription,
                                                                  const QString& customerGuid, bool isSizeCheck,
                                                                  Services services = {});
  ~ChartSubscriptionUpdateOperation();

  const OperationToken& token() const { return mToken; }
  const QString& destination() const { return mDestination; }
  const QString& dbPath() const { return mDbPath; }
  const QString& cachePath() const { return mCachePath; }
  // The road chosen at creation.
  bool isReinstall() const { return mIsReinstall; }

  // The bytes the download of these packages and manifest needs on the computer: their
  // uncompressed total less what the chart download folder holds of them already (never below 0).
  static quint64 computerSpaceNeeded(const GetChartSubscriptionCompressedDownloadInfoResponse& info,
                                     const QString& supportFolder = {}, Error* error = nullptr);
  // On a size-check operation: the bytes the update would add to the card (never below 0),
  // rejected with the error of a step.
  platform::Promise<qint64> calculateSdSpaceNeeded();

  // The chart download folder's file for an MD5; empty (logged) for an MD5 that is not 32
  // lower-case hexadecimal digits.
  static QString chartDestination(const QString& md5, const QString& supportFolder = {});
  // The download cache file.
  static QString downloadCachePath(const QString& supportFolder = {});

 private:
  ChartSubscriptionUpdateOperation(QString destination, ChartSubscription subscription, QString customerGuid,
                                   Services services);
  void start();

  // The steps.
  platform::Promise<std::optional<QString>> getJwt();
  platform::Promise<GetChartSubscriptionDownloadInfoResponse> getDownloadDetailsForDb();
  platform::Promise<GetChartSubscriptionCompressedDownloadInfoResponse> getDownloadDetailsForChartSubscription();
  platform::Promise<void> doUpdateWork(const GetChartSubscriptionDownloadInfoResponse& response);
  platform::Promise<void> doReinstallWork(const GetChartSubscriptionCompressedDownloadInfoResponse& response);
  void calculateSDChartUpdateSize(const GetChartSubscriptionDownloadInfoResponse& response);
  bool calculateSDChartInstallSize(const GetChartSubscriptionCompressedDownloadInfoResponse& response, Error* error);

  // Downloads and extraction.
  bool downloadFile(const QString& url, const QString& destination, const QString& md5, quint64 size, Error* error);
  bool downloadUpdateFile(const ChartSubscriptionFileDownloadInfo& info, Error* error);
  // The chart download folder's file for the MD5, fetched unless it is there already; empty on failure.
  QString fetchToChartFolder(const QString& url, const QString& md5, quint64 size, Error* error);
  bool downloadManifestFile(const ChartSubscriptionManifestFileDownloadInfo& info, Error* error);
  bool downloadAndExtractCompressedFile(const ChartSubscriptionCompressedFileDownloadInfo& info, Error* error);
  bool extractZipFileToDirectory(const QString& source, const QString& destination, Error* error);
  static bool compareMd5WithLocalFile(const QString& path, const QString& md5);
  void updateDownloadProgress(qint64 bytes);
  void updateProgress();
  void saveToDownloadCache();

  // The end of the chain.
  void succeeded();
  void failed(const Error& error);
  void closeDatabases();
  void report(qint32 phase, double percent, const std::optional<Error>& error = std::nullopt);

  // Whether the card is still the one the update started on; the error of a card that left when
  // it is not.
  bool cardStillThere(Error* error) const;
  // The file at `source` on the computer copied onto the card at `relative`, whole or not at all,
  // reached from the card's root.
  bool copyOntoCard(const VolumeRoot& card, const QString& source, const QString& relative, Error* error) const;
  // Whether anything (a link too) is at the card's `target`, reached from its root.
  bool onCard(const QString& target) const;
  // The unfinished files an earlier update cut short left in the card's chart folder go.
  void removeLeftoversOnCard();

  const QString mDestination;
  // The card as it was when the update was made: every file the update writes onto it is reached
  // from its root, and once it has left nothing more is written.
  const DetectedVolume mCard;
  std::unique_ptr<CardWatch> mWatch;
  const ChartSubscription mSubscription;
  const QString mCustomerGuid;
  const QString mCachePath;
  const QString mDbPath;
  // Where the card's manifest is worked on, on the computer (below the support folder).
  QString mStagingFolder;
  const OperationToken mToken;
  Services mServices;

  QList<MapTileRequestData> mMapTilesRequestData;
  QList<MapTile> mMapTiles;
  QHash<QString, MapTile> mMapTilesDict;
  QList<MapTile> mMapTilesToInsert;
  QList<qint64> mMapIdsToDelete;
  std::unique_ptr<ChartManifestDatabase> mDb;
  std::unique_ptr<ChartManifestDatabase> mNewDb;
  std::optional<qint64> mSdSpaceNeeded;
  std::atomic<qint64> mTotalBytes{0};
  std::atomic<qint64> mDownloadedBytes{0};
  bool mIsReinstall = false;

  std::mutex mEndLock;  // the closing handlers run one at a time
  std::unique_ptr<platform::DispatchQueue> mDownloadQueue;
};
