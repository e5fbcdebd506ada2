#include "client/UI/OptionalMaps/MapSpaceWindows.h"

#include "client/UI/Shared/CoveragePreviewLoader.h"
#include "client/Util/Colors.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kCoverageKey = 0;
const QSize kPictureSize(420, 300);

QLabel* wrapped(const QString& value, QWidget* parent) {
  auto* label = new QLabel(value, parent);
  label->setWordWrap(true);
  return label;
}

QPushButton* closeButtonFor(QDialog* window, QVBoxLayout* layout) {
  auto* button = new QPushButton(text("CloseButtonText"), window);
  button->setObjectName(QStringLiteral("closeButton"));
  button->setDefault(true);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(button);
  layout->addLayout(row);
  QObject::connect(button, &QPushButton::clicked, window, [window] { endDialog(window, 0); });
  return button;
}

}  // namespace

ManageMapSpaceWindowController::ManageMapSpaceWindowController(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ManageMapSpaceWindowController"));
  setWindowTitle(text("ManagingStorageSpace"));
  setMinimumWidth(440);
  auto* layout = new QVBoxLayout(this);
  mHeader = wrapped(text("ManagingStorageSpace"), this);
  mHeader->setObjectName(QStringLiteral("header"));
  setBoldFont(mHeader, title_level::kDialog);
  layout->addWidget(mHeader);
  layout->addWidget(wrapped(text("ManagingStorageSpaceBody"), this));
  for (const char* tip : {"ManagingStorageSpaceTip1", "ManagingStorageSpaceTip2", "ManagingStorageSpaceTip3"}) {
    auto* row = new QHBoxLayout;
    auto* bullet = new QLabel(QStringLiteral("\u2022"), this);
    bullet->setAlignment(Qt::AlignTop);
    row->addWidget(bullet);
    row->addWidget(wrapped(text(tip), this), 1);
    layout->addLayout(row);
  }
  layout->addStretch(1);
  mCloseButton = closeButtonFor(this, layout);
}

MapCoverageWindowController::MapCoverageWindowController(QString imageUrl, CoveragePreviewLoader* loader,
                                                         QWidget* parent)
    : QDialog(parent), mImageUrl(std::move(imageUrl)) {
  setObjectName(QStringLiteral("MapCoverageWindowController"));
  setWindowTitle(text("MapCoverage"));
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(text("MapCoverage"), this);
  title->setObjectName(QStringLiteral("mapCoverageTitle"));
  setBoldFont(title);
  layout->addWidget(title);
  mImageView = new QLabel(this);
  mImageView->setObjectName(QStringLiteral("imageView"));
  mImageView->setFixedSize(kPictureSize);
  mImageView->setAlignment(Qt::AlignCenter);
  mImageView->setPixmap(QPixmap::fromImage(placeholderDrawing(kPictureSize)));
  layout->addWidget(mImageView);
  mCloseButton = closeButtonFor(this, layout);

  const QUrl url(mImageUrl, QUrl::StrictMode);
  if (mImageUrl.isEmpty() || !url.isValid()) return;
  if (!loader) loader = new CoveragePreviewLoader(CoveragePreviewLoader::allowedHostsFromSettings(), this);
  connect(loader, &CoveragePreviewLoader::previewLoaded, this, [this](int key, const QImage& image) {
    if (key == kCoverageKey) showPicture(image);
  });
  loader->load(kCoverageKey, url);
}

void MapCoverageWindowController::showPicture(const QImage& image) {
  if (image.isNull()) return;
  mPicture = image;
  mImageView->setPixmap(QPixmap::fromImage(image.scaled(kPictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

QImage MapCoverageWindowController::placeholderDrawing(const QSize& size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Colors::sharedInstance().customMediumGrey);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF sheet =
      QRectF(QPointF(0, 0), QSizeF(size))
          .adjusted(size.width() * 0.15, size.height() * 0.12, -size.width() * 0.15, -size.height() * 0.12);
  // A sheet folded in three, the middle panel a shade darker.
  const double third = sheet.width() / 3;
  const QColor paper(246, 244, 236), fold(232, 229, 216);
  for (int i = 0; i < 3; ++i) {
    const QRectF panel(sheet.left() + i * third, sheet.top() + (i == 1 ? 6 : 0), third, sheet.height());
    painter.fillRect(panel, i == 1 ? fold : paper);
  }
  // Water and land, then the outline of the region the map covers.
  QPainterPath coast;
  coast.moveTo(sheet.left(), sheet.top() + sheet.height() * 0.7);
  coast.cubicTo(sheet.left() + sheet.width() * 0.3, sheet.top() + sheet.height() * 0.55,
                sheet.left() + sheet.width() * 0.6, sheet.top() + sheet.height() * 0.9, sheet.right(),
                sheet.top() + sheet.height() * 0.72);
  coast.lineTo(sheet.bottomRight());
  coast.lineTo(sheet.bottomLeft());
  coast.closeSubpath();
  painter.fillPath(coast, QColor(168, 205, 226));
  QPainterPath region;
  region.moveTo(sheet.left() + sheet.width() * 0.25, sheet.top() + sheet.height() * 0.2);
  region.lineTo(sheet.left() + sheet.width() * 0.62, sheet.top() + sheet.height() * 0.14);
  region.lineTo(sheet.left() + sheet.width() * 0.78, sheet.top() + sheet.height() * 0.42);
  region.lineTo(sheet.left() + sheet.width() * 0.55, sheet.top() + sheet.height() * 0.66);
  region.lineTo(sheet.left() + sheet.width() * 0.3, sheet.top() + sheet.height() * 0.55);
  region.closeSubpath();
  QColor cover = Colors::sharedInstance().superBarHighlightColor;
  cover.setAlpha(70);
  painter.fillPath(region, cover);
  painter.setPen(QPen(Colors::sharedInstance().superBarMapsColor, 2.0, Qt::DashLine));
  painter.drawPath(region);
  painter.setPen(QPen(QColor(150, 146, 130), 1.0));
  painter.drawLine(QPointF(sheet.left() + third, sheet.top()), QPointF(sheet.left() + third, sheet.bottom()));
  painter.drawLine(QPointF(sheet.left() + 2 * third, sheet.top()), QPointF(sheet.left() + 2 * third, sheet.bottom()));
  painter.end();
  return image;
}
