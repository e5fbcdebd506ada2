#pragma once
// Views that change while the pointer is over them: a container that lights up and passes its
// hover state to the views inside it, an image that swaps to its "_Highlight" companion, text
// that changes colour, a view whose background changes, a text with a link part, an image that
// reports clicks, a link button that takes no space while hidden or empty, and a button that
// turns while work runs.
//
// Each takes its state from enter and leave events and, when it is shown, from whether the
// pointer already lies over it. All of them live on the main thread.

#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/PlainViews.h"

#include <QPointer>
#include <QVariantAnimation>
#include <optional>

// A view that changes with a hover state it is told.
class Hovers {
 public:
  virtual ~Hovers() = default;
  virtual void onHover(bool hovered) = 0;
};

// Lights up (the themed panel) while the pointer is inside or hover is forced, and tells each
// direct child that implements Hovers, then its delegate. A disabled container shows and reports
// the not-hovered state and lets clicks fall through to the views below.
class HoverContainerView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool hoverOn READ hoverOn NOTIFY hoverOnChanged)

 public:
  explicit HoverContainerView(QWidget* parent = nullptr);

  bool hoverOn() const { return (mPointerInside || mForcedHover) && !mDisabled; }
  void shouldHover(bool hover);
  void updateHoverables();

  bool hideTheme() const { return mHideTheme; }
  void setHideTheme(bool hide) { mHideTheme = hide, update(); }
  bool isLightTheme() const { return mIsLightTheme; }
  void setIsLightTheme(bool light) { mIsLightTheme = light, update(); }
  bool disabled() const { return mDisabled; }
  void setDisabled(bool disabled);
  // Told after the children; not owned (clear it before it goes).
  void setHoverDelegate(Hovers* delegate) { mHoverDelegate = delegate; }

 signals:
  void hoverOnChanged(bool hoverOn);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void setPointerInside(bool inside);

  bool mPointerInside = false;
  bool mForcedHover = false;
  bool mHideTheme = false;
  bool mIsLightTheme = false;
  bool mDisabled = false;
  Hovers* mHoverDelegate = nullptr;
};

// Shows the "_Highlight" companion of its "_Normal" image while hovered.
class HoverImageView : public QLabel, public Hovers {
  Q_OBJECT

 public:
  explicit HoverImageView(QWidget* parent = nullptr);
  // Shows the image and derives its hover companion again.
  void setImageName(const QString& name);
  const QString& shownImageName() const { return mShown; }
  const QString& hoverImageName() const { return mHoverImage; }
  void onHover(bool hovered) override;

 private:
  void showImage(const QString& name);

  QString mOriginalImage;
  QString mHoverImage;
  QString mShown;
};

// Text in `normalColor`, `hoverColor` while hovered, each made to stand out on the desktop's
// window colour (Colors::asText); clicks pass through it.
class HoverTextField : public NonResponsiveTextField, public Hovers {
  Q_OBJECT

 public:
  explicit HoverTextField(const QString& text = {}, QWidget* parent = nullptr);
  void setNormalColor(const QColor& colour);
  void setHoverColor(const QColor& colour) { mHoverColor = colour; }
  QColor textColor() const;
  void onHover(bool hovered) override;

 private:
  QColor mNormalColor;
  QColor mHoverColor;
};

// A flat colour that changes to `hoverBackgroundColor` under the pointer while hover is enabled.
class HoverView : public ColorView {
  Q_OBJECT

 public:
  explicit HoverView(QWidget* parent = nullptr);
  bool isHoverEnabled() const { return mHoverEnabled; }
  void setHoverEnabled(bool enabled) { mHoverEnabled = enabled; }
  QColor hoverBackgroundColor() const { return mHoverBackgroundColor; }
  void setHoverBackgroundColor(const QColor& colour);
  QColor getCurrentBackgroundColor() const { return mHovered ? mHoverBackgroundColor : backgroundColor(); }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool mHoverEnabled = true;
  bool mHovered = false;
  QColor mHoverBackgroundColor;
};

// Plain text followed by a link in link colours (pressed, hovered, normal). The link part is
// shown only when text, link title and address are all set; a plain string clears them. Only
// http and https addresses are opened, in the browser.
class HoverableURLTextField : public QLabel {
  Q_OBJECT

 public:
  explicit HoverableURLTextField(QWidget* parent = nullptr);

  void setStringValue(const QString& text, const QString& linkTitle, const QString& hyperLink);
  // Shows plain text and forgets the link.
  void setPlainString(const QString& text);
  void updateLink();

  bool isExternal() const { return mIsExternal; }
  void setIsExternal(bool external) { mIsExternal = external; }
  bool hasLinkImage() const { return mHasLinkImage; }
  void setHasLinkImage(bool image) { mHasLinkImage = image; }
  void setLinkColor(const QColor& colour) { mLinkColor = colour; }
  void setLinkHoverColor(const QColor& colour) { mLinkHoverColor = colour; }
  void setLinkPressedColor(const QColor& colour) { mLinkPressedColor = colour; }
  bool isHovered() const { return mHovered; }
  bool isPressed() const { return mPressed; }
  // The link's colour in the present state.
  QColor currentLinkColor() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void followLinkHover(const QString& link);

  std::optional<QString> mText;
  std::optional<QString> mLinkTitle;
  std::optional<QString> mHyperLink;
  bool mHovered = false;
  bool mPressed = false;
  bool mIsExternal = false;
  bool mHasLinkImage = false;
  QColor mLinkColor;
  QColor mLinkHoverColor;
  QColor mLinkPressedColor;
};

// An image that reports the pointer over it and a left click released inside it, while it shows
// an image.
class ClickableImageView : public QLabel {
  Q_OBJECT

 public:
  explicit ClickableImageView(QWidget* parent = nullptr);

 signals:
  void imageViewClicked();
  void imageViewHovered(bool hovered);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool showsImage() const;
};

// A link button that takes no space while hidden or without a title.
class CollapsibleLinkButton : public Collapsing<LinkButton, true> {
  Q_OBJECT

 public:
  explicit CollapsibleLinkButton(const QString& title = {}, QWidget* parent = nullptr) : Collapsing(title, parent) {}
};

// A button that turns (at 0.3 of real speed, so one turn lasts duration / 0.3) once per click for
// a set duration, or until stopAnimation() without one.
class RotatingHoverButton : public HoverButton {
  Q_OBJECT

 public:
  // The turn of an animation without a set duration.
  static constexpr double kDefaultDuration = 0.25;
  static constexpr double kSpeed = 0.3;

  explicit RotatingHoverButton(QWidget* parent = nullptr);
  std::optional<double> duration() const { return mDuration; }
  void setDuration(std::optional<double> seconds) { mDuration = seconds; }
  bool isIndefinite() const { return mIndefinite; }
  bool isAnimating() const { return mAnimation.state() == QAbstractAnimation::Running; }
  // Radians, 2π down to 0 over a turn.
  double rotation() const { return mRotation; }
  void startAnimation();
  void stopAnimation();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void animationDidStop();

  std::optional<double> mDuration;
  bool mIndefinite = false;
  double mRotation = 0.0;
  QVariantAnimation mAnimation;
};
