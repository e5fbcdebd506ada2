#pragma once
// The music page's storage gauge: how the device's media space is used (its own music, music
// apps, other content, the selection, the free rest) as a segmented bar with a five-row legend
// and the capacity. A selection larger than the media free space is over the limit: its segment
// takes the warning colour and a bubble points at the bar. The page tells the gauge the
// selection's size and reads back whether it is over the limit.

#include "client/IPC/PageListener.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/device/ClientDevice.h"

#include <QWidget>
#include <memory>

class ColorView;
class MultipleTypeSpaceMeter;
class QLabel;

// An installed app of the device, as the gauge counts music apps.
struct MusicStorageAppModel {
  bool isInstalled = false;
  qint64 appType = 0;
  quint64 appSizeInBytes = 0;
};

class DeviceMusicStorageViewController : public QWidget, public ipc::DeviceCallbacks {
  Q_OBJECT

 public:
  static constexpr qint64 kMusicAppType = 5;

  DeviceMusicStorageViewController(std::shared_ptr<const ClientDevice> device, ServiceClient& client,
                                   QWidget* parent = nullptr);
  ~DeviceMusicStorageViewController() override;

  void viewWillAppear();
  void viewWillDisappear();
  // Refreshes every figure and asks the device again; `models`: the installed apps, or none.
  void updateModels(const std::optional<QList<MusicStorageAppModel>>& models = std::nullopt);
  void updateSelectedSize(quint64 bytes);
  bool overStorageLimit() const { return mOverStorageLimit; }
  static QString getSizeString(quint64 bytes);
  void updateCapacityBar();

  void deviceConnected(const ClientDevice& device) override;
  void getDeviceStorageInfoForDeviceComplete(quint32 unitID, const DeviceStorageInfo& deviceStorageInfo) override;

  // What the gauge shows.
  QLabel* capacitySpaceLabel() const { return mCapacitySpaceLabel; }
  QLabel* myMusicSpaceLabel() const { return mMyMusicSpaceLabel; }
  QLabel* musicFromAppsSpaceLabel() const { return mMusicFromAppsSpaceLabel; }
  QLabel* otherSpaceLabel() const { return mOtherSpaceLabel; }
  QLabel* selectedSpaceLabel() const { return mSelectedSpaceLabel; }
  QLabel* freeSpaceLabel() const { return mFreeSpaceLabel; }
  QLabel* sdCardCapacityLabel() const { return mSdCardCapacityLabel; }
  QWidget* musicFromAppsView() const { return mMusicFromAppsView; }
  MultipleTypeSpaceMeter* deviceCapacityMeter() const { return mDeviceCapacityMeter; }
  QWidget* popoverView() const { return mPopoverView; }
  const DeviceStorageInfo& deviceInfo() const { return mDeviceInfo; }
  quint64 musicAppsSize() const { return mMusicAppsSize; }
  quint64 otherSize() const { return mOtherSize; }
  quint64 selectedSize() const { return mSelectedSize; }
  quint64 freeSize() const { return mFreeSize; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLabel* legendRow(QWidget* parent, const char* key, const QColor& colour, QLabel** valueLabel);
  bool checking(const QLabel* label) const;
  void placePopover();

  std::shared_ptr<const ClientDevice> mDevice;
  ServiceClient& mClient;
  ListenerRegistration mListening;
  bool mOverStorageLimit = false;
  DeviceStorageInfo mDeviceInfo;
  quint64 mMusicAppsSize = 0;
  quint64 mOtherSize = 0;
  quint64 mSelectedSize = 0;
  quint64 mFreeSize = 0;
  QLabel* mCapacitySpaceLabel = nullptr;
  QLabel* mMyMusicSpaceLabel = nullptr;
  QLabel* mMusicFromAppsSpaceLabel = nullptr;
  QLabel* mOtherSpaceLabel = nullptr;
  QLabel* mSelectedSpaceLabel = nullptr;
  QLabel* mFreeSpaceLabel = nullptr;
  QLabel* mSdCardCapacityLabel = nullptr;
  QWidget* mMusicFromAppsView = nullptr;
  ColorView* mSelectedColorView = nullptr;
  MultipleTypeSpaceMeter* mDeviceCapacityMeter = nullptr;
  QWidget* mPopoverView = nullptr;
};
