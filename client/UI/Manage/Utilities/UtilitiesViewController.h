#pragma once
// The second tab of the device management page: the utility pods of one device, one row each,
// picked once when the tab is made, in a fixed order (cellular data, device settings, backup,
// favourites, Wi-Fi, watch-app updates, fitness-service settings, optional updates, help, the
// upload cache, remove, storage). A pod that hides itself takes its row with it. The tab
// re-measures a pod's row when the pod asks (updateTableCell) and passes the navigation bar's
// question whether the page may be left to the device settings pod.
//
// The device settings and Wi-Fi pods belong to the device settings editor; it registers their
// makers here (registerPodMaker). Without a maker the tests get a stand-in pod and the program
// none.

#include "client/UI/Manage/DeviceTabParts.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/TabbedViewController.h"
#include "core/device/ClientDevice.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QVBoxLayout;

inline constexpr char kConfigureSettingsPod[] = "ConfigureSettingsPodViewController";
inline constexpr char kWiFiPod[] = "WiFiPodViewController";

class UtilitiesViewController : public QWidget, public TabbedViewController, public LeaveGuard {
  Q_OBJECT

 public:
  using PodMaker = std::function<QWidget*(UtilitiesViewController& tab, BannerBar* notificationCenter)>;
  // Makes the pods of that kind ("ConfigureSettingsPodViewController", "WiFiPodViewController");
  // an empty maker removes it, a second one for a kind is refused (MakerRegistry.h).
  static void registerPodMaker(const QString& kind, PodMaker maker);
  // Every pod maker registered now, and putting such a set back (for the tests).
  static QHash<QString, PodMaker> podMakers();
  static void setPodMakers(QHash<QString, PodMaker> makers);

  explicit UtilitiesViewController(DeviceTabParts parts, QWidget* parent = nullptr);

  QString title() const override;
  QString imageName() const override { return QStringLiteral("Ostrel_Tab_Icon_Gear_Normal"); }
  const std::shared_ptr<const ClientDevice>& device() const { return mParts.device; }
  ServiceClient& client() const { return mParts.client; }

  // The pods in row order, and their kinds (object names).
  const QList<QWidget*>& pods() const { return mPods; }
  QStringList podNames() const;
  QWidget* itemForRow(int row) const;
  int indexForItem(const QWidget* pod) const;
  // The height the row of a pod asks for: one pixel while the pod is hidden (the row is then
  // hidden too and takes no room).
  int rowHeight(int row) const;
  QWidget* configureSettingsPodViewController() const { return mConfigureSettingsPod; }

  // Pods ask for their row to be measured again when their height changes.
  void updateTableCell(QWidget* pod);
  void updateTableCells();

  // Asked by the management page before the user leaves it.
  bool mayLeavePage() override;
  void shouldLeavePage(std::function<void(bool)> decided) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void initializePods();
  void addPod(QWidget* pod);
  QWidget* madePod(const char* kind);

  DeviceTabParts mParts;
  QList<QWidget*> mPods;
  QList<QWidget*> mRows;
  QPointer<QWidget> mConfigureSettingsPod;
  QVBoxLayout* mTable = nullptr;
};
