#include "client/UI/WelcomeViewController.h"

#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Widgets/DefaultButton.h"
#include "client/Util/Colors.h"
#include "client/Util/WidgetHelpers.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

WelcomeViewController::WelcomeViewController(NavigationController& navigation, BannerBar& notificationCenter,
                                             QWidget* parent)
    : QWidget(parent), mNavigation(navigation), mNotificationCenter(notificationCenter) {
  setObjectName(QStringLiteral("WelcomeViewController"));
  auto* layout = new QVBoxLayout(this);
  constexpr QMargins kWelcomeColumn{40, 30, 40, 30};
  layout->setContentsMargins(kWelcomeColumn);
  layout->setSpacing(18);
  mWelcomeImageView = new QLabel(this);
  mWelcomeImageView->setAlignment(Qt::AlignCenter);
  QImage image = welcomeImage(QSize(360, 200));
  if (QApplication::layoutDirection() == Qt::RightToLeft) image = flipImage(image);
  mWelcomeImageView->setPixmap(QPixmap::fromImage(image));
  mDescriptionText = new QLabel(localizedString(QStringLiteral("WelcomeFirstTimeBody")), this);
  mDescriptionText->setWordWrap(true);
  mDescriptionText->setAlignment(Qt::AlignCenter);
  mGetStartedButton = new QPushButton(localizedString(QStringLiteral("GetStarted")), this);
  default_button::set(this, mGetStartedButton);
  connect(mGetStartedButton, &QPushButton::clicked, this, &WelcomeViewController::getStartedClicked);
  layout->addStretch(1);
  layout->addWidget(mWelcomeImageView);
  layout->addWidget(mDescriptionText);
  layout->addWidget(mGetStartedButton, 0, Qt::AlignHCenter);
  layout->addStretch(1);
}

void WelcomeViewController::getStartedClicked() { mNavigation.dismissPageKeptOnTop(true); }

void WelcomeViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (auto shown = std::exchange(mShown, {})) shown();
}

void WelcomeViewController::viewWillAppear(bool) { mNotificationCenter.suspendGlobalNotifications(); }

void WelcomeViewController::viewWillDisappear(bool) { mNotificationCenter.awakenSuspendedGlobalNotifications(); }

QImage WelcomeViewController::welcomeImage(const QSize& size) {
  const Colors& colors = Colors::sharedInstance();
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(colors.background);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = size.width(), h = size.height();
  // The map: soft land and water.
  p.setPen(Qt::NoPen);
  p.setBrush(colors.customMediumGrey);
  p.drawRoundedRect(QRectF(w * 0.05, h * 0.08, w * 0.6, h * 0.84), 12, 12);
  p.setBrush(QColor(200, 225, 240));
  QPainterPath water;
  water.moveTo(w * 0.05, h * 0.7);
  water.cubicTo(w * 0.25, h * 0.55, w * 0.4, h * 0.9, w * 0.65, h * 0.75);
  water.lineTo(w * 0.65, h * 0.92);
  water.lineTo(w * 0.05, h * 0.92);
  water.closeSubpath();
  p.drawPath(water);
  // The route, with its start and its end.
  QPainterPath route;
  route.moveTo(w * 0.12, h * 0.25);
  route.cubicTo(w * 0.3, h * 0.15, w * 0.25, h * 0.55, w * 0.45, h * 0.45);
  route.cubicTo(w * 0.55, h * 0.4, w * 0.5, h * 0.2, w * 0.58, h * 0.18);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(colors.orange, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(route);
  p.setPen(Qt::NoPen);
  p.setBrush(colors.green);
  p.drawEllipse(QPointF(w * 0.12, h * 0.25), 6, 6);
  p.setBrush(colors.red);
  p.drawEllipse(QPointF(w * 0.58, h * 0.18), 6, 6);
  // The device: a handheld with a screen showing the same route.
  const QRectF body(w * 0.68, h * 0.12, w * 0.24, h * 0.76);
  p.setBrush(colors.darkBlue);
  p.drawRoundedRect(body, 14, 14);
  const QRectF screen = body.adjusted(8, 12, -8, -h * 0.22);
  p.setBrush(colors.background);
  p.drawRoundedRect(screen, 4, 4);
  p.setPen(QPen(colors.orange, 2));
  p.drawLine(screen.bottomLeft() + QPointF(8, -10), screen.center());
  p.drawLine(screen.center(), screen.topRight() + QPointF(-8, 10));
  p.setPen(Qt::NoPen);
  p.setBrush(colors.buttonBlue);
  p.drawEllipse(QPointF(body.center().x(), body.bottom() - h * 0.11), 9, 9);
  return image;
}
