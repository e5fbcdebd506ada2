#include "client/UI/AddDevice/Marine/DDMarineCardViewProvider.h"

#include "DeviceLib/Detection/Workspace.h"
#include "client/UI/AddDevice/Marine/DDMarineChartViewController.h"
#include "client/UI/AddDevice/Marine/DDMarineViewController.h"
#include "client/UI/Util/ServiceClient.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QMutexLocker>
#include <QPointer>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace chart_cards {
namespace {

bool isRealFolder(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The file's bytes when it is a regular file (not a link) of at most `maxBytes`.
std::optional<QByteArray> readCodeFile(const QString& path, qint64 maxBytes) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<QByteArray> bytes;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    if (info.st_size > maxBytes) {
      DLOG_WARN("DDMarineCardViewProvider - skipped chart card file {}: {} bytes, more than {}", path,
                qint64(info.st_size), maxBytes);
    } else {
      QByteArray read(qsizetype(info.st_size), Qt::Uninitialized);
      qsizetype done = 0;
      while (done < read.size()) {
        const ssize_t got = ::read(fd, read.data() + done, size_t(read.size() - done));
        if (got <= 0) break;
        done += got;
      }
      if (done == read.size()) bytes = read;
    }
  }
  ::close(fd);
  return bytes;
}

}  // namespace

QStringList readCardCodes(const QString& volumePath, qint64 maxBytes) {
  const QString folder = volumePath + QStringLiteral("/Dodoze");
  // A device's volume is the other providers' business.
  if (QFileInfo::exists(folder + QStringLiteral("/DodozeDevice.xml")) || !isRealFolder(folder)) return {};
  QStringList codes;
  const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QString& name : names) {
    if (!name.endsWith(QLatin1String(".qmv"), Qt::CaseSensitive)) continue;
    if (const std::optional<QByteArray> bytes = readCodeFile(folder + QLatin1Char('/') + name, maxBytes))
      codes << QString::fromLatin1(bytes->toBase64());
  }
  return codes;
}

}  // namespace chart_cards

DDMarineCardViewProvider::DDMarineCardViewProvider(const DDViewProviderContext& context,
                                                   std::shared_ptr<Workspace> workspace)
    : DDViewProvider(context), mWorkspace(workspace ? std::move(workspace) : Workspace::shared()) {
  if (!mWorkspace) return;
  // The workspace speaks on its watching thread; the provider's work does not need the main one.
  const auto pathOf = [](const platform::Notification& n, const char* what) -> std::optional<QString> {
    const QUrl url = n.userInfo.value(kVolumeURLKey).toUrl();
    if (url.isEmpty()) {
      DLOG_WARN("DDMarineCardViewProvider - Volume {}, but no URL provided.", what);
      return std::nullopt;
    }
    return url.toLocalFile();
  };
  mMountObserver = mWorkspace->notificationCenter().addObserver(kVolumeDidMount, [this, pathOf](const auto& n) {
    if (const auto path = pathOf(n, "mounted")) volumeMounted(*path);
  });
  mUnmountObserver = mWorkspace->notificationCenter().addObserver(kVolumeDidUnmount, [this, pathOf](const auto& n) {
    if (const auto path = pathOf(n, "unmounted")) volumeUnmounted(*path);
  });
  mWorkspace->startWatching();
}

DDMarineCardViewProvider::~DDMarineCardViewProvider() = default;

QList<CardInfo> DDMarineCardViewProvider::qmvCards() const {
  QMutexLocker locker(&mCardLock);
  return mQmvCards;
}

void DDMarineCardViewProvider::searchStarted() {
  if (!mWorkspace) return;
  for (const VolumeInfo& volume : mWorkspace->mountedVolumes()) checkAndAddVolume(volume.path);
}

void DDMarineCardViewProvider::resetUnmanagedItems() {
  DDViewProvider::resetUnmanagedItems();
  QMutexLocker locker(&mCardLock);
  mQmvCards.clear();
}

void DDMarineCardViewProvider::volumeMounted(const QString& path) { checkAndAddVolume(path); }

bool DDMarineCardViewProvider::checkUnmountedVolume(const QString& path) const {
  return mRemovedVolumes.contains(path);
}

void DDMarineCardViewProvider::checkAndAddVolume(const QString& path) {
  std::weak_ptr<IPCClientListener> alive = weakSelf();
  platform::dispatchGlobal([this, alive, path] {
    const auto self = alive.lock();
    if (!self) return;
    DLOG_INFO("DDMarineCardViewProvider - Volume mounted: {}", path);
    {
      QMutexLocker locker(&mCardLock);
      const qsizetype last = mRemovedVolumes.lastIndexOf(path);
      if (last >= 0) mRemovedVolumes.removeAt(last);
    }
    const qint64 cap = platform::UserDefaults::standard().objectForKey(chart_cards::kQmvMaxBytesKey).isValid()
                           ? platform::UserDefaults::standard().integerForKey(chart_cards::kQmvMaxBytesKey)
                           : chart_cards::kDefaultQmvMaxBytes;
    for (const QString& code : chart_cards::readCardCodes(path, cap)) {
      {
        QMutexLocker locker(&mCardLock);
        // Unmounted meanwhile: the rest of its files do not count.
        if (checkUnmountedVolume(path)) return;
        mQmvToVolumePath.insert(code, path);
      }
      QmvProductsRequest request;
      request.setQmvEncodedStrings({code});
      request.setRequestIdentifier(code);
      platform::dispatchMain([alive, this, request] {
        if (!alive.lock()) return;
        if (IPCServiceProtocol* service = ipcClient().service()) service->getQmvProducts(request);
      });
    }
  });
}

void DDMarineCardViewProvider::volumeUnmounted(const QString& path) {
  std::weak_ptr<IPCClientListener> alive = weakSelf();
  platform::dispatchGlobal([this, alive, path] {
    const auto self = alive.lock();
    if (!self) return;
    DLOG_INFO("DDMarineCardViewProvider - Volume unmounted {}", path);
    QList<DetectedItemId> removed;
    {
      QMutexLocker locker(&mCardLock);
      mRemovedVolumes << path;
      for (qsizetype i = mQmvCards.size() - 1; i >= 0; --i) {
        if (mQmvCards.at(i).volume != path) continue;
        const DetectedItemId id = mQmvCards.at(i).itemId.toULongLong();
        mQmvCards.removeAt(i);
        if (!isBlacklisted(id)) removed << id;
      }
    }
    if (removed.isEmpty()) return;
    platform::dispatchMain([this, alive, removed] {
      if (!alive.lock()) return;
      for (DetectedItemId id : removed) {
        forgetItem(id);
        if (delegate()) delegate()->connectedDevicesChanged(nullptr, id);
      }
    });
  });
}

void DDMarineCardViewProvider::getQmvProductsComplete(const std::optional<QmvProductsResponse>& response,
                                                      const QString& requestIdentifier, const std::optional<Error>&) {
  QMutexLocker locker(&mCardLock);
  const auto volume = mQmvToVolumePath.constFind(requestIdentifier);
  // Asked by someone else (the marine device provider).
  if (volume == mQmvToVolumePath.constEnd()) return;
  if (!response || response->qmvProducts().isEmpty()) return;
  const QmvProduct& product = response->qmvProducts().first();
  DLOG_INFO("DDMarineCardViewProvider -  Got QmvProductsResponse: {}", product.unitID());
  CardInfo card{*volume,
                QVariant(qulonglong(product.unitID())),
                requestIdentifier,
                product.unitID(),
                product.name(),
                product.segment(),
                product.graphicUrl()};
  if (checkUnmountedVolume(card.volume)) return;
  for (const CardInfo& known : mQmvCards)
    if (known.unitID == card.unitID) return;
  if (card.segment == QLatin1String("marine")) {
    if (IPCServiceProtocol* service = ipcClient().service()) service->getDeviceInfoFromServer(card.unitID);
    mQmvCards << card;
    return;
  }
  if (!card.segment.isEmpty()) {
    mQmvCards << card;
    return;
  }
  if (isBlacklisted(card.unitID)) return;
  mQmvCards << card;
  offerCard(card.unitID, createViewController(card));
}

void DDMarineCardViewProvider::getDeviceInfoFromServerComplete(const QVariantMap& info, quint32 device) {
  QMutexLocker locker(&mCardLock);
  const CardInfo* card = nullptr;
  for (const CardInfo& known : mQmvCards)
    if (known.unitID == device) {
      card = &known;
      break;
    }
  if (!card) return;
  const DetectedItemId id = card->itemId.toULongLong();
  DetectedItemViewController* row =
      info.isEmpty() ? new DDInvalidChartViewController(id) : createViewController(*card, info);
  if (isBlacklisted(id)) {
    delete row;
    return;
  }
  offerCard(id, row);
}

DetectedItemViewController* DDMarineCardViewProvider::createViewController(const CardInfo& card,
                                                                           const QVariantMap& additionalInfo) {
  const MarineRowContext context{navController(), notificationVC(), delegate(), &ipcClient(), nullptr, nullptr};
  if (!card.segment.isEmpty())
    return new DDMarineViewController(
        ClientDeviceInfo::fromCardInfo(card.unitID, card.name, card.graphicUrl, additionalInfo), context);
  return new DDMarineChartViewController(card, context);
}

void DDMarineCardViewProvider::offerCard(DetectedItemId itemId, DetectedItemViewController* row) {
  if (isUnmanaged(itemId)) {
    delete row;
    return;
  }
  handOver(itemId, row);
}

void registerChartCardViewProviders() {
  using namespace view_provider_registry;
  static const bool done = registerInEverySearch<DDMarineCardViewProvider>(kChartCardProviderOrder,
                                                                           QStringLiteral("DDMarineCardViewProvider"));
  (void)done;
}
