#pragma once
// Puts the current software package of the maker's marine devices onto a volume the user picked:
// asks the device-software service for the marine updates, downloads the first one's archive
// (https, or http to this computer) into the private runtime folder, checks its MD5 and size,
// and, once the archive checked out, erases the destination (the user was told that everything
// on the card is deleted) and extracts the archive into it. Nothing of a tampered archive is
// extracted, and an archive with an entry that would land outside the folder (absolute, "..", a
// link) writes nothing and erases nothing; neither does a destination that is no blank card when
// the erase would start (unmounted, the volume of a managed device, a card of the program's own or
// one holding the maker's content: isBlankCard).
//
// Progress goes out through `Services::notify` (by default marine_progress::notify, to the marine
// service): phase 4 with the download's fraction times 0.5, phase 6 with 0.5 plus half the
// extraction's fraction, then exactly one of phase 8 (100) or phase 9 (100, the error logged and
// under "progress_error"). The archive is removed at the end. It starts when created and cannot be cancelled.
// A card pulled under it ends it at once (its download stopped), also one plugged back in, with
// the error of a device that was disconnected; nothing more is erased or written then.

#include "DeviceLib/DeviceIO/VolumeFiles.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationToken.h"
#include "platform/Promise.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class CardWatch;
class DownloadManager;
class Workspace;

// Whether the path is a marine card: the root of a removable volume the service detected that is
// no device's (it holds no device description, and no managed device has it).
bool isMarineCard(const QString& path);

// Whether the path is a blank memory card, the only kind the marine software may erase: a marine
// card (above) that is no card of the program's own (an updatable map card holds its card file
// "DodozeDevice.bin" in its root) and that holds none of the maker's content (anything in its
// "Dodoze" folder but the marine software's own ".gcd" files: maps, chart codes and charts, a
// device's files). False with the reason, logged, otherwise.
bool isBlankCard(const QString& path);

class MarineBulkSoftwareUpdateOperation : public std::enable_shared_from_this<MarineBulkSoftwareUpdateOperation> {
 public:
  // The first update's archive as the reply names it.
  struct Deliverable {
    QString downloadUrl;
    QString md5;
    qint64 sizeInBytes = 0;
  };

  struct Services {
    // Where the archive is downloaded; the private runtime folder when empty.
    QString downloadFolder;
    // The download queue; the chart download queue of the service when null.
    std::shared_ptr<DownloadManager> downloads;
    // Where progress goes; the marine service when unset.
    std::function<void(const DeviceOpProgress&)> notify;
    // Whether the destination is a card that may be erased; isBlankCard when unset.
    std::function<bool(const QString& destination)> isCard;
    // The workspace whose unmount of the card ends the update (CardWatch); the service's when null.
    std::shared_ptr<Workspace> workspace;
  };

  static std::shared_ptr<MarineBulkSoftwareUpdateOperation> create(const QString& destination, Services services = {});

  const QString& destination() const { return mDestination; }
  const OperationToken& token() const { return mToken; }

  // The first update of a reply; none (with the reason) when the reply does not decode (each
  // update needs a deliverable with "downloadUrl", "md5" and "sizeInBytes") or lists none.
  static std::optional<Deliverable> firstDeliverable(const QByteArray& reply, Error* error = nullptr);

  // The device-software query's address: a path without leading slash, so it stays below the
  // path of the service's base URL (an override or a proxy with a path of its own keeps it).
  static QUrl queryURL(const QUrl& base);

 private:
  MarineBulkSoftwareUpdateOperation(QString destination, Services services);

 public:
  ~MarineBulkSoftwareUpdateOperation();

 private:
  void start();
  platform::Promise<Deliverable> getDeviceSoftwareUpdate();
  platform::Promise<void> downloadExtractTransferZip(const Deliverable& deliverable);
  void report(qint32 phase, double percent, const std::optional<Error>& error = std::nullopt);
  // Deletes everything below the destination (links themselves, never what they lead to).
  bool eraseDestination(Error* error) const;

  const QString mDestination;
  // The card as it was when the update was made: erased and written from its root, so once it has
  // left nothing more is removed or written.
  const DetectedVolume mCard;
  std::unique_ptr<CardWatch> mWatch;
  const OperationToken mToken;
  Services mServices;
  QString mArchivePath;
};
