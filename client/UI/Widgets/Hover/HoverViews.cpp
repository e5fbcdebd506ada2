#include "client/UI/Widgets/Hover/HoverViews.h"

#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Util/WebLinks.h"
#include "client/Util/Colors.h"
#include "client/Util/WidgetHelpers.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <numbers>

namespace {

// The external-link icon for the state of a link.
QString externalLinkIcon(bool pressed, bool hovered) {
  if (pressed) return QStringLiteral("Ostrel_External_Link_Icon_Pressed");
  if (hovered) return QStringLiteral("Ostrel_External_Link_Icon_Hover");
  return QStringLiteral("Ostrel_External_Link_Icon_Normal");
}

bool pointerOver(const QWidget* widget) { return widget->isVisible() && widget->underMouse(); }

}  // namespace

// ---- HoverContainerView

HoverContainerView::HoverContainerView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_Hover); }

void HoverContainerView::setPointerInside(bool inside) {
  const bool was = hoverOn();
  mPointerInside = inside;
  update();
  updateHoverables();
  if (was != hoverOn()) emit hoverOnChanged(hoverOn());
}

void HoverContainerView::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  setPointerInside(true);
}

void HoverContainerView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  setPointerInside(false);
}

void HoverContainerView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Not while a drag with the left button runs.
  if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) setPointerInside(pointerOver(this));
}

void HoverContainerView::shouldHover(bool hover) {
  const bool was = hoverOn();
  mForcedHover = hover;
  update();
  updateHoverables();
  if (was != hoverOn()) emit hoverOnChanged(hoverOn());
}

void HoverContainerView::setDisabled(bool disabled) {
  const bool was = hoverOn();
  mDisabled = disabled;
  setAttribute(Qt::WA_TransparentForMouseEvents, disabled);
  update();
  updateHoverables();
  if (was != hoverOn()) emit hoverOnChanged(hoverOn());
}

void HoverContainerView::updateHoverables() {
  const bool on = hoverOn();
  for (QObject* child : children())
    if (auto* hovers = dynamic_cast<Hovers*>(child)) hovers->onHover(on);
  if (mHoverDelegate) mHoverDelegate->onHover(on);
}

void HoverContainerView::paintEvent(QPaintEvent*) {
  if (mHideTheme) return;
  QPainter painter(this);
  const QRect panel(-1, 3, width() - 2, height() - 3);
  if (hoverOn()) {
    if (mIsLightTheme) theme::drawThemeLightHoverRect(painter, panel);
    else theme::drawThemeHoverRect(painter, panel);
  } else {
    if (mIsLightTheme) theme::drawThemeLightRect(painter, panel);
    else theme::drawThemeRect(painter, panel);
  }
}

// ---- HoverImageView

HoverImageView::HoverImageView(QWidget* parent) : QLabel(parent) { setAlignment(Qt::AlignCenter); }

void HoverImageView::setImageName(const QString& name) {
  mOriginalImage.clear();
  mHoverImage.clear();
  showImage(name);
  // A name without "_Normal" names the same image again.
  QString hover = name;
  hover.replace(QLatin1String("_Normal"), QLatin1String("_Highlight"));
  if (ostrel_images::hasImage(hover)) {
    mHoverImage = hover;
    mOriginalImage = name;
  }
}

void HoverImageView::showImage(const QString& name) {
  mShown = name;
  setPixmap(ostrel_images::image(name));
  update();
}

void HoverImageView::onHover(bool hovered) {
  if (hovered) {
    if (!mHoverImage.isEmpty()) showImage(mHoverImage);
    else if (!mOriginalImage.isEmpty()) showImage(mOriginalImage);
  } else if (!mOriginalImage.isEmpty()) {
    showImage(mOriginalImage);
  }
}

// ---- HoverTextField

HoverTextField::HoverTextField(const QString& text, QWidget* parent) : NonResponsiveTextField(text, parent) {
  const Colors& colors = Colors::sharedInstance();
  setTextFormat(Qt::PlainText);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, colors.lightGrey);
  setPalette(palette);
  mHoverColor = colors.lightBlue;
  setNormalColor(colors.blue);
}

void HoverTextField::setNormalColor(const QColor& colour) {
  mNormalColor = colour;
  onHover(false);
}

QColor HoverTextField::textColor() const { return palette().color(QPalette::WindowText); }

void HoverTextField::onHover(bool hovered) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, Colors::asText(hovered ? mHoverColor : mNormalColor));
  setPalette(palette);
  update();
}

// ---- HoverView

HoverView::HoverView(QWidget* parent) : ColorView(parent) { setAttribute(Qt::WA_Hover); }

void HoverView::setHoverBackgroundColor(const QColor& colour) {
  mHoverBackgroundColor = colour;
  update();
}

void HoverView::enterEvent(QEnterEvent* event) {
  if (mHoverEnabled) {
    mHovered = true;
    update();
  }
  ColorView::enterEvent(event);
}

void HoverView::leaveEvent(QEvent* event) {
  mHovered = false;
  update();
  ColorView::leaveEvent(event);
}

void HoverView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), getCurrentBackgroundColor());
}

// ---- HoverableURLTextField

HoverableURLTextField::HoverableURLTextField(QWidget* parent) : QLabel(parent) {
  const Colors& colors = Colors::sharedInstance();
  // Blues that stand out on the desktop's window colour (see LinkButton).
  mLinkColor = Colors::asText(colors.buttonBlue);
  mLinkHoverColor = Colors::asText(colors.blue);
  mLinkPressedColor = colors.red;
  setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  setOpenExternalLinks(false);
  setMouseTracking(true);
  connect(this, &QLabel::linkHovered, this, &HoverableURLTextField::followLinkHover);
  connect(this, &QLabel::linkActivated, this, [](const QString& link) { web_links::openWebLink(QUrl(link)); });
}

void HoverableURLTextField::setStringValue(const QString& text, const QString& linkTitle, const QString& hyperLink) {
  mText = text;
  mLinkTitle = linkTitle;
  mHyperLink = hyperLink;
  updateLink();
}

void HoverableURLTextField::setPlainString(const QString& text) {
  mText.reset();
  mLinkTitle.reset();
  mHyperLink.reset();
  setTextFormat(Qt::PlainText);
  setText(text);
}

QColor HoverableURLTextField::currentLinkColor() const {
  if (mPressed) return mLinkPressedColor;
  if (mHovered) return mLinkHoverColor;
  return mLinkColor;
}

void HoverableURLTextField::updateLink() {
  if (!mText || !mLinkTitle || !mHyperLink) return;
  // The server's and the pages' texts are escaped: only our own markup is rich.
  QString html = QStringLiteral("<span>%1</span>").arg(mText->toHtmlEscaped());
  if (mText->isEmpty()) html.clear();
  appendStringWithHyperlink(html, *mLinkTitle, *mHyperLink, font(), currentLinkColor(), mIsExternal);
  if (mHasLinkImage) {
    const QPixmap icon = ostrel_images::image(externalLinkIcon(mPressed, mHovered), QSize(15, 15));
    if (!icon.isNull()) appendImage(html, icon.toImage());
  }
  setTextFormat(Qt::RichText);
  setText(html);
}

void HoverableURLTextField::followLinkHover(const QString& link) {
  const bool hovered = !link.isEmpty();
  if (hovered == mHovered) return;
  mHovered = hovered;
  updateLink();
}

void HoverableURLTextField::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  if (mHovered) {
    mPressed = true;
    updateLink();
  }
}

void HoverableURLTextField::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  mPressed = false;
  updateLink();
}

void HoverableURLTextField::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  mHovered = false;
  updateLink();
}

// ---- ClickableImageView

ClickableImageView::ClickableImageView(QWidget* parent) : QLabel(parent) { setAlignment(Qt::AlignCenter); }

bool ClickableImageView::showsImage() const { return !pixmap().isNull(); }

void ClickableImageView::enterEvent(QEnterEvent* event) {
  if (!showsImage()) return;
  emit imageViewHovered(true);
  QLabel::enterEvent(event);
}

void ClickableImageView::leaveEvent(QEvent* event) {
  emit imageViewHovered(false);
  QLabel::leaveEvent(event);
}

void ClickableImageView::mouseReleaseEvent(QMouseEvent* event) {
  if (!showsImage()) return;
  if (event->button() != Qt::LeftButton) {
    QLabel::mouseReleaseEvent(event);
    return;
  }
  // Released outside after a drag: no click.
  if (rect().contains(event->position().toPoint())) emit imageViewClicked();
  event->accept();
}

// ---- RotatingHoverButton

RotatingHoverButton::RotatingHoverButton(QWidget* parent) : HoverButton(parent) {
  mAnimation.setStartValue(2.0 * std::numbers::pi);
  mAnimation.setEndValue(0.0);
  mAnimation.setEasingCurve(QEasingCurve::Linear);
  connect(&mAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    mRotation = value.toDouble();
    update();
  });
  connect(&mAnimation, &QVariantAnimation::finished, this, &RotatingHoverButton::animationDidStop);
  connect(this, &QPushButton::clicked, this, &RotatingHoverButton::startAnimation);
}

void RotatingHoverButton::startAnimation() {
  mIndefinite = !mDuration;
  const double turn = mDuration.value_or(kDefaultDuration) / kSpeed;
  mAnimation.stop();
  mAnimation.setDuration(int(turn * 1000.0));
  mAnimation.start();
}

void RotatingHoverButton::animationDidStop() {
  if (mIndefinite) startAnimation();
  else mRotation = 0.0, update();
}

void RotatingHoverButton::stopAnimation() {
  mIndefinite = false;
  mDuration.reset();
  mAnimation.stop();
  mRotation = 0.0;
  update();
}

void RotatingHoverButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  option.features |= QStyleOptionButton::Flat;
  // Turned about its centre; the rotation runs against the clock as the angle falls.
  painter.translate(rect().center());
  painter.rotate(-mRotation * 180.0 / std::numbers::pi);
  painter.translate(-rect().center());
  painter.drawControl(QStyle::CE_PushButtonLabel, option);
}
