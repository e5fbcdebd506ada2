#include "client/UI/Shared/StorageViewController.h"

#include "client/UI/Widgets/PlainViews.h"
#include "client/UI/Widgets/SpaceMeter.h"
#include "client/Util/Colors.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The categories in the order of the meter, the circles and the labels: watch faces, apps,
// widgets, data fields, music apps; -1 for a type outside them.
int categoryOf(qint32 appType) {
  switch (appType) {
    case kZantrioAppTypeWatchFace: return 0;
    case kZantrioAppTypeApplication: return 1;
    case kZantrioAppTypeWidget: return 2;
    case kZantrioAppTypeDataField: return 3;
    case kZantrioAppTypeAudioContentProvider: return 4;
    default: return -1;
  }
}

QColor categoryColour(int category) {
  const Colors& colors = Colors::sharedInstance();
  const QColor colours[] = {colors.watchColor, colors.appColor, colors.widgetColor, colors.dataFieldColor,
                            colors.musicColor};
  return colours[category];
}

}  // namespace

// ---- The slot circles

InstalledAppsIndicator::InstalledAppsIndicator(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(14);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void InstalledAppsIndicator::setTotalItems(qint32 total, qint32 watches, qint32 apps, qint32 widgets, qint32 dataFields,
                                           qint32 music) {
  mTotal = total;
  mWatches = watches;
  mApps = apps;
  mWidgets = widgets;
  mDataFields = dataFields;
  mMusic = music;
  updateValues();
}

void InstalledAppsIndicator::updateValues() {
  mEmpty = mWatchesPath = mAppsPath = mWidgetsPath = mDataFieldsPath = mMusicPath = QPainterPath();
  update();
  if (mTotal <= 0) return;  // a device that takes no apps has no slots to draw
  const float slot = float(width()) / float(mTotal);
  const float diameter = std::min(float(height()), slot) * 0.8f;
  const double y = height() * 0.5 - diameter * 0.5;
  const auto circle = [&](qint32 k) {
    QPainterPath path;
    path.addEllipse(QRectF(slot * 0.5 + k * slot - diameter * 0.5, y, diameter, diameter));
    return path;
  };
  const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
  QPainterPath* paths[] = {&mWatchesPath, &mAppsPath, &mWidgetsPath, &mDataFieldsPath, &mMusicPath};
  const qint32 counts[] = {mWatches, mApps, mWidgets, mDataFields, mMusic};
  qint32 next = 0;
  for (int category = 0; category < 5; ++category) {
    for (qint32 i = 0; i < counts[category]; ++i, ++next) {
      paths[category]->addPath(circle(rightToLeft ? mTotal - 1 - next : next));
    }
  }
  for (qint32 k = 0; k < mTotal; ++k) mEmpty.addPath(circle(k));
}

void InstalledAppsIndicator::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateValues();
}

void InstalledAppsIndicator::paintEvent(QPaintEvent*) {
  const Colors& colors = Colors::sharedInstance();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(mEmpty, colors.customMediumGrey);
  const QPainterPath* paths[] = {&mWatchesPath, &mAppsPath, &mWidgetsPath, &mDataFieldsPath, &mMusicPath};
  for (int category = 0; category < 5; ++category) painter.fillPath(*paths[category], categoryColour(category));
}

// ---- The summary

StorageViewController::StorageViewController(std::shared_ptr<const ClientDevice> device,
                                             std::optional<QColor> meterBackgroundColor, QWidget* parent)
    : QWidget(parent), mDevice(std::move(device)), mBackgroundColor(std::move(meterBackgroundColor)) {
  setObjectName(QStringLiteral("storageView"));
  mSupportsGlances = mDevice && mDevice->capabilities() && mDevice->capabilities()->supportsZantrioGlances(*mDevice);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kPanel);
  layout->setSpacing(8);

  auto* top = new QHBoxLayout;
  mNumAppsField = new QLabel(this);
  mNumAppsField->setTextFormat(Qt::RichText);
  mIndicator = new InstalledAppsIndicator(this);
  top->addWidget(mNumAppsField);
  top->addWidget(mIndicator, 1);
  layout->addLayout(top);

  auto* capacity = new QHBoxLayout;
  mCapacityField = new QLabel(text("Capacity"), this);
  setBoldFont(mCapacityField);
  mTotalSpaceField = new QLabel(this);
  capacity->addWidget(mCapacityField);
  capacity->addWidget(mTotalSpaceField);
  capacity->addStretch(1);
  layout->addLayout(capacity);

  mMeter = new MultipleTypeSpaceMeter(this);
  mMeter->setAccessibleName(localizedString(QStringLiteral("Capacity")));
  mMeter->setMinimumHeight(14);
  layout->addWidget(mMeter);

  auto* legend = new QGridLayout;
  legend->setHorizontalSpacing(6);
  legend->setVerticalSpacing(4);
  const char* keys[] = {"WatchFaces", "Applications", mSupportsGlances ? "Glances" : "Widgets",
                        "DataFields", "Music",        "FreeAvailable"};
  const Colors& colors = Colors::sharedInstance();
  for (int i = 0; i < 6; ++i) {
    auto* swatch = new ColorView(this);
    swatch->setFixedSize(12, 12);
    swatch->setBackgroundColor(i < 5 ? categoryColour(i) : mBackgroundColor.value_or(colors.controlBackground));
    mLabels[i] = new QLabel(text(keys[i]), this);
    QLabel* size = new QLabel(this);
    if (i < 5) mSizeFields[i] = size;
    else mFreeSpaceField = size;
    const int row = i / 3, column = (i % 3) * 4;
    legend->addWidget(swatch, row, column);
    legend->addWidget(mLabels[i], row, column + 1);
    legend->addWidget(size, row, column + 2);
    legend->setColumnMinimumWidth(column + 3, 18);
  }
  legend->setColumnStretch(11, 1);
  layout->addLayout(legend);
}

QString StorageViewController::getSizeString(quint64 bytes) {
  if (bytes == 0) return fillPlaceholders(QStringLiteral("0.00 %@"), {text("Kilobyte")});
  return UpdateUtilities::getFriendlyUpdateSize(bytes);
}

void StorageViewController::updateItems(const QList<ClientAppModelPtr>& models, quint64 deviceFreeSpace) {
  mModels = models;
  mDeviceFreeSpace = deviceFreeSpace;
  const quint64 appsSpace = mDevice ? mDevice->appsDiskSpace() : 0;
  mTotal = appsSpace <= deviceFreeSpace ? appsSpace : deviceFreeSpace;
  const qint32 maximum = mDevice ? qint32(std::min<quint32>(mDevice->maxInstallApps(), quint32(INT32_MAX))) : 0;
  mInstalled = 0;
  mUsed = 0;
  qint32 counts[5] = {};
  quint64 bytes[5] = {};
  for (const ClientAppModelPtr& model : mModels) {
    if (!model->isInstalled() || model->isPreloaded()) continue;
    const std::optional<AppItem> item = model->appItem();
    const quint64 size = model->shownSize();
    ++mInstalled;
    mUsed += size;
    const int category = item ? categoryOf(item->appType()) : -1;
    if (category < 0) continue;
    ++counts[category];
    bytes[category] += size;
  }
  mIndicator->setTotalItems(maximum, counts[0], counts[1], counts[2], counts[3], counts[4]);
  QList<QPair<quint64, QColor>> segments;
  for (int category = 0; category < 5; ++category) segments.append({bytes[category], categoryColour(category)});
  mMeter->setTotalSize(mTotal, segments);
  mNumAppsField->setText(
      text("Apps").toHtmlEscaped() + QStringLiteral(":<br><b>") +
      fillPlaceholders(text("ZantrioAppsCounter"), {QString::number(mInstalled), QString::number(maximum)})
          .toHtmlEscaped() +
      QStringLiteral("</b>"));
  mTotalSpaceField->setText(getSizeString(mTotal));
  for (int category = 0; category < 5; ++category) mSizeFields[category]->setText(getSizeString(bytes[category]));
  // More in use than the total (an app larger than its device reports) shows nothing free.
  mFreeSpaceField->setText(getSizeString(mUsed < mTotal ? mTotal - mUsed : 0));
}

void StorageViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  updateItems(mModels, mDeviceFreeSpace);
}
