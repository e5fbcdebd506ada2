#pragma once
// The device search's provider of the maker's marine chart cards: volumes mounted on the computer
// that hold chart-card code files ("/Dodoze/*.qmv", the ending compared case-sensitively) and no
// device description ("/Dodoze/DodozeDevice.xml"). Every volume mounted when a search starts, and
// every one mounted later, is read off the main thread; each code (its file's bytes in Base64) is
// looked up at the service. A chart's code becomes a DDMarineChartViewController row; a code of
// the marine segment names a marine device, shown as a DDMarineViewController row when the
// service knows the unit and as a DDInvalidChartViewController row when not; other segments are
// kept but not shown. Unmounting a volume drops its cards and their rows; a volume unmounted
// while its codes are read or looked up adds no card.
//
// Code files are read only as regular files (never through a link, nor in a linked folder) and
// only up to the setting "qmv_max_bytes" (64 KiB); larger ones are skipped with a log line.

#include "client/UI/AddDevice/DDViewProvider.h"
#include "core/updates/marine/VesselRecords.h"
#include "platform/NotificationCenter.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

class Workspace;

namespace chart_cards {

inline const QString kQmvMaxBytesKey = QStringLiteral("qmv_max_bytes");
inline constexpr qint64 kDefaultQmvMaxBytes = 64 * 1024;

// The codes of the chart-card files of the volume mounted at `volumePath`, in listing order;
// none for a device volume or a volume without the folder.
QStringList readCardCodes(const QString& volumePath, qint64 maxBytes);

}  // namespace chart_cards

class DDMarineCardViewProvider : public DDViewProvider {
 public:
  // `workspace` null: the shared one.
  explicit DDMarineCardViewProvider(const DDViewProviderContext& context,
                                    std::shared_ptr<Workspace> workspace = nullptr);
  ~DDMarineCardViewProvider() override;

  // The page starts (again) to search: every mounted volume is read.
  void searchStarted() override;
  void resetUnmanagedItems() override;
  // A volume was mounted or unmounted (the workspace's notifications lead here).
  void volumeMounted(const QString& path);
  void volumeUnmounted(const QString& path);

  QList<CardInfo> qmvCards() const;

  // IPCClientListener
  void getQmvProductsComplete(const std::optional<QmvProductsResponse>& response, const QString& requestIdentifier,
                              const std::optional<Error>& error) override;
  void getDeviceInfoFromServerComplete(const QVariantMap& info, quint32 device) override;

 protected:
  bool shouldIgnoreItem(const DetectedItem&) override { return true; }
  DetectedItemViewController* createViewController(const DetectedItem&) override { return nullptr; }
  // The row for a card: the marine device row for a card with a segment, the chart row without.
  DetectedItemViewController* createViewController(const CardInfo& card, const QVariantMap& additionalInfo = {});

 private:
  void checkAndAddVolume(const QString& path);
  bool checkUnmountedVolume(const QString& path) const;
  void offerCard(DetectedItemId itemId, DetectedItemViewController* row);

  std::shared_ptr<Workspace> mWorkspace;
  platform::NotificationObserver mMountObserver;
  platform::NotificationObserver mUnmountObserver;
  mutable QMutex mCardLock;  // guards the three below
  QList<CardInfo> mQmvCards;
  QStringList mRemovedVolumes;
  QHash<QString, QString> mQmvToVolumePath;
};

// Registers the chart-card provider with the search page's provider registry (once).
void registerChartCardViewProviders();
