#pragma once
// Buttons that react to the pointer. A hover button shows the "Highlight" member of its image's
// family while the pointer is over it and the "Disabled" member while disabled (images named
// with "_Normal"). A link button draws its title in link colours and, when it leads outside
// the program, an external-link icon after it (22 points more width).

#include <QPushButton>
#include <functional>

class HoverButton : public QPushButton {
  Q_OBJECT
  Q_PROPERTY(bool isHovered READ isHovered NOTIFY hoveredChanged)

 public:
  explicit HoverButton(QWidget* parent = nullptr);

  bool isHovered() const { return mHovered; }
  bool pointOnHover() const { return mPointOnHover; }
  void setPointOnHover(bool point);
  // Shows the named image; a "_Normal" name brings its highlight and disabled companions.
  void setImageName(const QString& name);
  const QString& imageName() const { return mImageName; }
  // The image shown now (a name of the family).
  const QString& shownImageName() const { return mShownImageName; }
  QSize sizeHint() const override;

 signals:
  void hoveredChanged(bool hovered);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void setHovered(bool hovered);

 private:
  void showImage(const QString& name);

  bool mHovered = false;
  bool mPointOnHover = false;
  QString mImageName;
  QString mHoverImageName;
  QString mDisabledImageName;
  QString mShownImageName;
};

class LinkButton : public HoverButton {
  Q_OBJECT

 public:
  static constexpr int kExternalIconWidth = 22;

  explicit LinkButton(const QString& title = {}, QWidget* parent = nullptr);
  // A link that leads outside the program, sized to its title (plus the icon), running `block`.
  static LinkButton* linkButtonWithTitle(const QString& title, std::function<void()> block, QWidget* parent = nullptr);

  bool isExternal() const { return mIsExternal; }
  void setIsExternal(bool external);
  bool isDimming() const { return mIsDimming; }
  void setIsDimming(bool dimming) { mIsDimming = dimming; }
  bool isUnderLined() const { return mIsUnderLined; }
  void setIsUnderLined(bool underlined) { mIsUnderLined = underlined, update(); }
  void setTitleColor(const QColor& colour) { mTitleColor = colour, update(); }
  void setTitleHoverColor(const QColor& colour) { mTitleHoverColor = colour; }
  void setTitlePressedColor(const QColor& colour) { mTitlePressedColor = colour; }
  void setTitleDisabledColor(const QColor& colour) { mTitleDisabledColor = colour; }
  // The title's colour in the present state.
  QColor currentTitleColor() const;
  // The external-link icon for the present state (empty when not external).
  QString externalIconName() const;
  void setActionBlock(std::function<void()> block) { mActionBlock = std::move(block); }
  void runBlock();
  // A link keeps 2 points of room on either side of its title; a flush one draws its title from
  // its left edge (the room all goes to its right), so that the title lines up with the text
  // above or below it that starts where the link starts.
  void setFlushLeft(bool flush);
  // Where the title is drawn, in the link's own coordinates.
  QRect titleRect() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool mIsDimming = true;
  bool mIsExternal = false;
  bool mIsUnderLined = false;
  bool mFlushLeft = false;
  QColor mTitleColor;
  QColor mTitleHoverColor;
  QColor mTitlePressedColor;
  QColor mTitleDisabledColor;
  std::function<void()> mActionBlock;
};
