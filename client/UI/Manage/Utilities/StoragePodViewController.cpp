#include "client/UI/Manage/Utilities/StoragePodViewController.h"

#include "client/IPC/FunctionListener.h"
#include "client/UI/Manage/StorageSpaceUtility.h"
#include "client/UI/Manage/Utilities/UtilitiesViewController.h"
#include "client/UI/Widgets/AccessibleRoles.h"
#include "client/Util/Colors.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "core/consent/ConsentRecords.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// External media types of a device with a card slot: SD and microSD.
bool hasCardSlot(const ClientDevice& device) {
  return device.externalMediaType() == 2 || device.externalMediaType() == 3;
}

}  // namespace

// ---- The gauge

StorageLevelGauge::StorageLevelGauge(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(14);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // A screen reader reads the gauge as a progress bar of the share in use, in percent as its
  // name says it (the level it draws runs to another scale).
  accessible_roles::setRole(this, QAccessible::ProgressBar);
  setProperty("minimum", 0.0);
  setProperty("maximum", 100.0);
  setProperty("value", 0.0);
}

void StorageLevelGauge::setLevel(double level) {
  mLevel = level;
  setProperty("value", std::clamp(level / StorageSpaceUtility::diskSpaceMaxLevel() * 100.0, 0.0, 100.0));
  update();
}

void StorageLevelGauge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Colors& colors = Colors::sharedInstance();
  const QRectF bar = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(colors.mediumGrey, 1));
  p.setBrush(colors.lightGrey);
  p.drawRoundedRect(bar, 3, 3);
  const double fraction = std::clamp(mLevel / StorageSpaceUtility::diskSpaceMaxLevel(), 0.0, 1.0);
  if (fraction <= 0) return;
  const QColor fill = mLevel > StorageSpaceUtility::diskSpaceCriticalLevel()   ? colors.red
                      : mLevel >= StorageSpaceUtility::diskSpaceWarningLevel() ? colors.orange
                                                                               : colors.green;
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * fraction, bar.height()), 3, 3);
}

StorageGaugeView::StorageGaugeView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kLine);
  layout->setSpacing(4);
  mPercent = UtilityPod::plainLabel(this);
  mGauge = new StorageLevelGauge(this);
  mRemaining = UtilityPod::plainLabel(this);
  // Greys and reds that stand out on the desktop's palette, light or dark.
  mRemaining->setStyleSheet(QStringLiteral("color: %1; border: none; background: transparent;")
                                .arg(Colors::sharedInstance().darkGrey.name()));
  mWarning = UtilityPod::plainLabel(this);
  mWarning->setStyleSheet(QStringLiteral("color: %1; border: none; background: transparent;")
                              .arg(Colors::asText(Colors::sharedInstance().red).name()));
  layout->addWidget(mPercent);
  layout->addWidget(mGauge);
  layout->addWidget(mRemaining);
  layout->addWidget(mWarning);
}

void StorageGaugeView::show(quint64 freeSpace, quint64 totalSpace, const char* percentFormat, const QString& warning) {
  mGauge->setLevel(StorageSpaceUtility::diskSpaceLevel(freeSpace, totalSpace));
  mPercent->setText(
      StorageSpaceUtility::diskSpacePercentDisplay(freeSpace, totalSpace, text(percentFormat)).value_or(QString()));
  mRemaining->setText(StorageSpaceUtility::diskSpaceRemainingDisplay(freeSpace, totalSpace));
  mGauge->setAccessibleName(mPercent->text());
  mGauge->setAccessibleDescription(mRemaining->text());
  mWarning->setText(warning);
  mWarning->setVisible(!warning.isEmpty());
}

SDCardStorageViewController::SDCardStorageViewController(const DeviceStorageInfo& info,
                                                         std::shared_ptr<const ClientDevice> device, QWidget* parent)
    : StorageGaugeView(parent) {
  setObjectName(QStringLiteral("SDCardStorageViewController"));
  mAlmostFull = device && device->connected() && info.hasSdCardInserted() &&
                StorageSpaceUtility::isAtWarningLevel(info.sdFreeSpace(), info.sdTotalSpace());
  show(info.sdFreeSpace(), info.sdTotalSpace(), "SDCardStorageStringFormat",
       mAlmostFull ? text("BuyNewSdCard") : QString());
}

// ---- The pod

StoragePodViewController::StoragePodViewController(std::shared_ptr<const ClientDevice> device, ServiceClient& client,
                                                   UtilitiesViewController* utilities, QWidget* parent)
    : UtilityPod(QStringLiteral("StoragePodViewController"), parent),
      mClient(client),
      mUtilities(utilities),
      mReplies(std::make_shared<FunctionListener>(this)),
      mListening(mClient, mReplies) {
  setTexts("StorageHeader", nullptr);
  mInternal = new StorageGaugeView(this);
  content()->addWidget(mInternal);
  mSDCardStack = new QVBoxLayout;
  content()->addLayout(mSDCardStack);
  mReplies->onGetDeviceStorageInfoForDeviceComplete = [this](quint32 unitID, const DeviceStorageInfo& info) {
    storageInfoArrived(unitID, info);
  };
  mReplies->onDeviceConnected = [this](const ClientDevice& d) { deviceChanged(d); };
  mReplies->onDeviceDisconnected = [this](const ClientDevice& d) { deviceChanged(d); };
  mListening.start();
  setDevice(std::move(device));
  updateVisibility();
}

StoragePodViewController::~StoragePodViewController() = default;

void StoragePodViewController::setDevice(std::shared_ptr<const ClientDevice> device) {
  mDevice = std::move(device);
  refreshInternal();
  if (!mDevice) return;
  if (IPCServiceProtocol* service = mClient.service()) service->startGetDeviceStorageInfoForDevice(mDevice->unitID());
}

bool StoragePodViewController::isDeviceAlmostFull() const {
  if (!mDevice || !mDevice->connected() || !mDeviceInfo || mDeviceInfo->internalTotalSpace() == 0) return false;
  return hasCardSlot(*mDevice) &&
         StorageSpaceUtility::isAtWarningLevel(mDeviceInfo->internalFreeSpace(), mDeviceInfo->internalTotalSpace()) &&
         !mDeviceInfo->hasSdCardInserted();
}

QString StoragePodViewController::spaceWarning() const { return isDeviceAlmostFull() ? text("BuySdCard") : QString(); }

void StoragePodViewController::refreshInternal() {
  const quint64 freeSpace = mDeviceInfo ? mDeviceInfo->internalFreeSpace() : 0;
  const quint64 totalSpace = mDeviceInfo ? mDeviceInfo->internalTotalSpace() : 0;
  mInternal->show(freeSpace, totalSpace, "InternalStorageStringFormat", spaceWarning());
}

void StoragePodViewController::storageInfoArrived(quint32 unitID, const DeviceStorageInfo& info) {
  if (!mDevice || unitID != mDevice->unitID()) return;
  mDeviceInfo = info;
  refreshInternal();
  updateVisibility();
}

void StoragePodViewController::deviceChanged(const ClientDevice& device) {
  if (mDevice && device.unitID() == mDevice->unitID()) setDevice(std::make_shared<const ClientDevice>(device));
  updateVisibility();
}

void StoragePodViewController::updateVisibility() {
  // A pod not placed yet is only ever hidden here (showing it would make it a window).
  const bool connected = mDevice && mDevice->connected();
  if (!connected) {
    hide();
  } else if (parentWidget()) {
    show();
  }
  const bool cardIn = mDeviceInfo && mDeviceInfo->hasSdCardInserted();
  if (cardIn && !mSDCard) {
    mSDCard = new SDCardStorageViewController(*mDeviceInfo, mDevice, this);
    mSDCardStack->addWidget(mSDCard);
  } else if (!cardIn && mSDCard) {
    delete mSDCard.data();
  }
  if (mUtilities) mUtilities->updateTableCell(this);
}
