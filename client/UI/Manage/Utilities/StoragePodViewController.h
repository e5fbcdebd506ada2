#pragma once
// The storage pod: a gauge of the device's internal storage (level, used percentage, space
// left) and, while a memory card is in, a second gauge for the card. When internal storage is
// nearly full and the card slot is empty it suggests a card. Shown only while the device is
// connected; the numbers come from the service's storage query, asked again whenever the device
// connects.

#include "client/UI/Manage/Utilities/UtilityPod.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/device/ClientDevice.h"
#include "core/device/DeviceRecords.h"

#include <QPointer>
#include <memory>
#include <optional>

class FunctionListener;
class QLabel;
class QVBoxLayout;
class UtilitiesViewController;

// A level of 0 to the maximum, coloured by its warning and critical levels.
class StorageLevelGauge : public QWidget {
  Q_OBJECT

 public:
  explicit StorageLevelGauge(QWidget* parent = nullptr);
  void setLevel(double level);
  double level() const { return mLevel; }
  QSize sizeHint() const override { return {240, 14}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double mLevel = 0.0;
};

// One gauge: its level, percentage, remaining space and warning texts.
class StorageGaugeView : public QWidget {
  Q_OBJECT

 public:
  explicit StorageGaugeView(QWidget* parent = nullptr);
  // `percentFormat`: the key of the percentage's format.
  void show(quint64 freeSpace, quint64 totalSpace, const char* percentFormat, const QString& warning);
  StorageLevelGauge* gauge() const { return mGauge; }
  QLabel* percentLabel() const { return mPercent; }
  QLabel* remainingLabel() const { return mRemaining; }
  QLabel* warningLabel() const { return mWarning; }

 private:
  StorageLevelGauge* mGauge = nullptr;
  QLabel* mPercent = nullptr;
  QLabel* mRemaining = nullptr;
  QLabel* mWarning = nullptr;
};

// The card's gauge, with the values it was made with.
class SDCardStorageViewController : public StorageGaugeView {
  Q_OBJECT

 public:
  SDCardStorageViewController(const DeviceStorageInfo& info, std::shared_ptr<const ClientDevice> device,
                              QWidget* parent = nullptr);
  bool isSDCardAlmostFull() const { return mAlmostFull; }

 private:
  bool mAlmostFull = false;
};

class StoragePodViewController : public UtilityPod {
  Q_OBJECT

 public:
  StoragePodViewController(std::shared_ptr<const ClientDevice> device, ServiceClient& client,
                           UtilitiesViewController* utilities, QWidget* parent = nullptr);
  ~StoragePodViewController() override;

  const std::shared_ptr<const ClientDevice>& device() const { return mDevice; }
  // Starts a storage query for the device.
  void setDevice(std::shared_ptr<const ClientDevice> device);
  const std::optional<DeviceStorageInfo>& deviceInfo() const { return mDeviceInfo; }
  bool isDeviceAlmostFull() const;
  QString spaceWarning() const;
  StorageGaugeView* internalGauge() const { return mInternal; }
  SDCardStorageViewController* sdCardGauge() const { return mSDCard; }

  void updateVisibility();

 private:
  void storageInfoArrived(quint32 unitID, const DeviceStorageInfo& info);
  void deviceChanged(const ClientDevice& device);
  void refreshInternal();

  std::shared_ptr<const ClientDevice> mDevice;
  ServiceClient& mClient;
  QPointer<UtilitiesViewController> mUtilities;
  std::shared_ptr<FunctionListener> mReplies;
  ListenerRegistration mListening;
  std::optional<DeviceStorageInfo> mDeviceInfo;
  StorageGaugeView* mInternal = nullptr;
  QPointer<SDCardStorageViewController> mSDCard;
  QVBoxLayout* mSDCardStack = nullptr;
};
