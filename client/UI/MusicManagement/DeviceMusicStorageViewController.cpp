#include "client/UI/MusicManagement/DeviceMusicStorageViewController.h"

#include "client/UI/Widgets/PlainViews.h"
#include "client/UI/Widgets/SpaceMeter.h"
#include "client/Util/Colors.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {

QString checkingText() { return localizedString(QStringLiteral("Checking")); }

// The over-limit bubble: a rounded box with a point towards the bar on its left.
class WarningBubble : public QWidget {
 public:
  explicit WarningBubble(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("popoverView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPoint + 10, 8, 10, 8);
    auto* text = new QLabel(localizedString(QStringLiteral("MediaSelectionWarning")), this);
    text->setObjectName(QStringLiteral("popoverWarningText"));
    text->setWordWrap(true);
    text->setFixedWidth(170);
    text->setForegroundRole(QPalette::Text);
    layout->addWidget(text);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF box = QRectF(rect()).adjusted(kPoint, 0.5, -0.5, -0.5);
    path.addRoundedRect(box, 6, 6);
    QPainterPath point;
    const double mid = height() / 2.0;
    point.moveTo(box.left() + 1, mid - kPoint);
    point.lineTo(0.5, mid);
    point.lineTo(box.left() + 1, mid + kPoint);
    point.closeSubpath();
    path = path.united(point);
    // The bubble's fill comes from the palette, under the palette's text colour.
    p.setPen(Colors::sharedInstance().mediumGrey);
    p.setBrush(palette().color(QPalette::Base));
    p.drawPath(path);
  }

 private:
  static constexpr int kPoint = 8;
};

}  // namespace

DeviceMusicStorageViewController::DeviceMusicStorageViewController(std::shared_ptr<const ClientDevice> device,
                                                                   ServiceClient& client, QWidget* parent)
    : QWidget(parent),
      mDevice(std::move(device)),
      mClient(client),
      mListening(client, std::make_shared<PageListener>(this)),
      mDeviceInfo(0, 0, 0, 0, false, 0, 0, 0) {
  setObjectName(QStringLiteral("DeviceMusicStorageViewController"));
  const Colors& colors = Colors::sharedInstance();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kCompact);
  layout->setSpacing(6);
  auto* capacityRow = new QHBoxLayout;
  auto* capacity = new QLabel(localizedString(QStringLiteral("Capacity")), this);
  capacity->setObjectName(QStringLiteral("capcityLabel"));
  mCapacitySpaceLabel = new QLabel(this);
  mCapacitySpaceLabel->setObjectName(QStringLiteral("capacitySpaceLabel"));
  setBoldFont(capacity);
  capacityRow->addWidget(capacity);
  capacityRow->addStretch(1);
  capacityRow->addWidget(mCapacitySpaceLabel);
  layout->addLayout(capacityRow);
  mDeviceCapacityMeter = new MultipleTypeSpaceMeter(this);
  mDeviceCapacityMeter->setObjectName(QStringLiteral("deviceCapacityMeter"));
  mDeviceCapacityMeter->setAccessibleName(text("Capacity"));
  mDeviceCapacityMeter->setFixedHeight(14);
  layout->addWidget(mDeviceCapacityMeter);
  legendRow(this, "MyMusic", colors.myMusicCapacityColor, &mMyMusicSpaceLabel);
  mMusicFromAppsView = new QWidget(this);
  mMusicFromAppsView->setObjectName(QStringLiteral("musicFromAppsView"));
  legendRow(mMusicFromAppsView, "MusicFromApps", colors.musicAppsCapacityColor, &mMusicFromAppsSpaceLabel);
  legendRow(this, "Other", colors.otherCapacityColor, &mOtherSpaceLabel);
  legendRow(this, "Selected", colors.selectedColor, &mSelectedSpaceLabel);
  legendRow(this, "FreeAvailable", colors.customMediumGrey, &mFreeSpaceLabel);
  mMusicFromAppsView->setHidden(mMusicAppsSize == 0);
  // The memory card's own capacity, shown while the device has one.
  mSdCardCapacityLabel = new QLabel(this);
  mSdCardCapacityLabel->setObjectName(QStringLiteral("sdCardCapacityLabel"));
  mSdCardCapacityLabel->setWordWrap(true);
  mSdCardCapacityLabel->hide();
  layout->addWidget(mSdCardCapacityLabel);
  // The bubble floats over the page beside the bar (a child of the window, placed when shown).
  mPopoverView = new WarningBubble(this);
  mPopoverView->hide();
  for (QLabel* value :
       {mCapacitySpaceLabel, mMyMusicSpaceLabel, mMusicFromAppsSpaceLabel, mOtherSpaceLabel, mFreeSpaceLabel})
    value->setText(checkingText());
  mSelectedSpaceLabel->setText(getSizeString(0));
}

DeviceMusicStorageViewController::~DeviceMusicStorageViewController() = default;

QLabel* DeviceMusicStorageViewController::legendRow(QWidget* parent, const char* key, const QColor& colour,
                                                    QLabel** valueLabel) {
  QWidget* row = parent;
  if (parent == this) {
    row = new QWidget(this);
    row->setObjectName(QString::fromLatin1(key) + QStringLiteral("Row"));
  }
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(6);
  auto* swatch = new ColorView(row);
  swatch->setBackgroundColor(colour);
  swatch->setFixedSize(10, 10);
  swatch->setOutlined(true);
  if (QLatin1String(key) == QLatin1String("Selected")) mSelectedColorView = swatch;
  auto* caption = new QLabel(localizedString(QString::fromLatin1(key)), row);
  *valueLabel = new QLabel(row);
  (*valueLabel)->setObjectName(QString::fromLatin1(key) + QStringLiteral("SpaceLabel"));
  rowLayout->addWidget(swatch);
  rowLayout->addWidget(caption);
  rowLayout->addStretch(1);
  rowLayout->addWidget(*valueLabel);
  static_cast<QVBoxLayout*>(layout())->addWidget(row);
  return caption;
}

void DeviceMusicStorageViewController::viewWillAppear() {
  // Listening before the question goes out: the answer can come while the call still waits for
  // its reply.
  mListening.start();
  updateModels();
}

void DeviceMusicStorageViewController::viewWillDisappear() { mListening.stop(); }

void DeviceMusicStorageViewController::updateModels(const std::optional<QList<MusicStorageAppModel>>& models) {
  for (QLabel* value :
       {mCapacitySpaceLabel, mMyMusicSpaceLabel, mMusicFromAppsSpaceLabel, mOtherSpaceLabel, mFreeSpaceLabel})
    value->setText(checkingText());
  mSelectedSpaceLabel->setText(getSizeString(mSelectedSize));
  if (mDevice)
    if (IPCServiceProtocol* service = mClient.service()) service->startGetDeviceStorageInfoForDevice(mDevice->unitID());
  quint64 apps = 0;
  if (models)
    for (const auto& model : *models)
      if (model.isInstalled && model.appType == kMusicAppType) apps += model.appSizeInBytes;
  mMusicAppsSize = apps;
  mMusicFromAppsSpaceLabel->setText(getSizeString(mMusicAppsSize));
  updateCapacityBar();
}

void DeviceMusicStorageViewController::updateSelectedSize(quint64 bytes) {
  mSelectedSize = bytes;
  const quint64 free = mDeviceInfo.mediaFreeSpace();
  mOverStorageLimit = free < bytes;
  mFreeSize = mOverStorageLimit ? 0 : free - bytes;
  mSelectedSpaceLabel->setText(getSizeString(bytes));
  mFreeSpaceLabel->setText(getSizeString(mFreeSize));
  updateCapacityBar();
}

QString DeviceMusicStorageViewController::getSizeString(quint64 bytes) {
  if (bytes != 0) return UpdateUtilities::getFriendlyUpdateSize(bytes);
  return QStringLiteral("0.00 %1").arg(localizedString(QStringLiteral("Kilobyte")));
}

bool DeviceMusicStorageViewController::checking(const QLabel* label) const { return label->text() == checkingText(); }

void DeviceMusicStorageViewController::updateCapacityBar() {
  for (const QLabel* value :
       {mCapacitySpaceLabel, mMyMusicSpaceLabel, mMusicFromAppsSpaceLabel, mOtherSpaceLabel, mFreeSpaceLabel})
    if (checking(value)) return;
  const Colors& colors = Colors::sharedInstance();
  mMusicFromAppsView->setHidden(mMusicAppsSize == 0);
  const QColor selected = mOverStorageLimit ? colors.dataFieldColor : colors.selectedColor;
  if (mSelectedColorView) mSelectedColorView->setBackgroundColor(selected);
  mDeviceCapacityMeter->setTotalSize(mDeviceInfo.mediaTotalSpace(),
                                     {{mDeviceInfo.mediaSpaceUsed(), colors.myMusicCapacityColor},
                                      {mMusicAppsSize, colors.musicAppsCapacityColor},
                                      {mOtherSize, colors.otherCapacityColor},
                                      {mSelectedSize, selected}});
  if (mOverStorageLimit) {
    placePopover();
    mPopoverView->show();
    mPopoverView->raise();
  } else {
    mPopoverView->hide();
  }
}

void DeviceMusicStorageViewController::placePopover() {
  // Beside the bar's trailing (maximum-X) edge, in the window above the page.
  QWidget* host = window();
  if (mPopoverView->parentWidget() != host) {
    mPopoverView->setParent(host);
  }
  mPopoverView->adjustSize();
  const QPoint barRight =
      mDeviceCapacityMeter->mapTo(host, QPoint(mDeviceCapacityMeter->width(), mDeviceCapacityMeter->height() / 2));
  mPopoverView->move(barRight.x() + 4, barRight.y() - mPopoverView->height() / 2);
}

void DeviceMusicStorageViewController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (mPopoverView->isVisible()) placePopover();
}

void DeviceMusicStorageViewController::deviceConnected(const ClientDevice& device) {
  if (mDevice && device.unitID() == mDevice->unitID()) updateModels();
}

void DeviceMusicStorageViewController::getDeviceStorageInfoForDeviceComplete(quint32 unitID,
                                                                             const DeviceStorageInfo& info) {
  if (!mDevice || unitID != mDevice->unitID()) return;
  mDeviceInfo = info;
  const quint64 total = info.mediaTotalSpace(), used = info.mediaSpaceUsed(), free = info.mediaFreeSpace();
  mOtherSize = used > total || free > total - used ? 0 : total - used - free;
  mCapacitySpaceLabel->setText(getSizeString(total));
  mMyMusicSpaceLabel->setText(getSizeString(used));
  mMusicFromAppsSpaceLabel->setText(getSizeString(mDevice->mediaAppsCacheSize()));
  mOtherSpaceLabel->setText(getSizeString(mOtherSize));
  mSelectedSpaceLabel->setText(getSizeString(mSelectedSize));
  mFreeSpaceLabel->setText(getSizeString(free));
  mSdCardCapacityLabel->setVisible(info.hasSdCardInserted());
  if (info.hasSdCardInserted())
    mSdCardCapacityLabel->setText(fillText(QStringLiteral("SdCardCapacity"),
                                           {getSizeString(info.sdFreeSpace()), getSizeString(info.sdTotalSpace())}));
  updateCapacityBar();
}
