#pragma once
// A strip whose content slides in from above and back out: the content keeps its height and
// moves by `topOffset` (0 in view, minus the content's height out of view) while the strip
// shrinks with it, so the views below follow. Used by the navigation and banner bars.

#include <QPointer>
#include <QWidget>

class QPropertyAnimation;

class SlideContainer : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int topOffset READ topOffset WRITE setTopOffset)

 public:
  explicit SlideContainer(QWidget* parent = nullptr);
  ~SlideContainer() override;

  void setContent(QWidget* content);
  QWidget* content() const { return mContent; }
  // The content's height: fixed when set, else its fitting height.
  void setContentHeight(int height);
  int contentHeight() const;

  // Slides to the offset; with `animated` over 0.25 seconds (scaled), else at once.
  void slideTo(int offset, bool animated);
  void slideIn(bool animated) { slideTo(0, animated); }
  void slideOut(bool animated) { slideTo(-contentHeight(), animated); }
  // The offset the strip is at or moving to.
  int targetOffset() const { return mTarget; }
  int topOffset() const { return mTopOffset; }
  void setTopOffset(int offset);
  // Ends a running slide at its end.
  void finishSlide();
  // Lays the content out again after its height changed.
  void relayout();

 signals:
  // The content went out of view while it held the focus of the window (which Qt then hands to
  // whatever comes next in the chain, or to nothing): the owner puts it where the user goes on.
  void focusedContentHidden();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* mContent = nullptr;
  int mFixedHeight = -1;
  int mTopOffset = 0;
  int mTarget = 0;
  QPointer<QPropertyAnimation> mAnimation;
};
