#include "client/UI/Util/SlideContainer.h"

#include "client/Util/UIConstants.h"

#include <QPropertyAnimation>

namespace {
constexpr double kSlideSeconds = 0.25;
}

SlideContainer::SlideContainer(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

SlideContainer::~SlideContainer() {
  if (mAnimation) mAnimation->stop();
}

void SlideContainer::setContent(QWidget* content) {
  mContent = content;
  content->setParent(this);
  relayout();
}

void SlideContainer::setContentHeight(int height) {
  mFixedHeight = height;
  relayout();
}

int SlideContainer::contentHeight() const {
  if (mFixedHeight >= 0) return mFixedHeight;
  return mContent ? mContent->sizeHint().height() : 0;
}

void SlideContainer::slideTo(int offset, bool animated) {
  if (mAnimation) mAnimation->stop();
  mTarget = offset;
  if (!animated || offset == mTopOffset) {
    setTopOffset(offset);
    return;
  }
  auto* animation = new QPropertyAnimation(this, "topOffset", this);
  animation->setDuration(std::max(1, UIConstants::scaledMilliseconds(kSlideSeconds)));
  animation->setStartValue(mTopOffset);
  animation->setEndValue(offset);
  mAnimation = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SlideContainer::finishSlide() {
  if (mAnimation) mAnimation->stop();
  setTopOffset(mTarget);
}

void SlideContainer::setTopOffset(int offset) {
  const int height = contentHeight();
  mTopOffset = std::clamp(offset, -height, 0);
  setFixedHeight(height + mTopOffset);
  if (!mContent) return;
  mContent->setGeometry(0, mTopOffset, width(), height);
  // Out of view, the content is not left shown in a strip of no height (its old texts would
  // still count as on screen).
  const bool shown = height == 0 || mTopOffset > -height;
  const QWidget* focus = window()->focusWidget();
  const bool focusGoes = !shown && mContent->isVisible() && focus && mContent->isAncestorOf(focus);
  mContent->setVisible(shown);
  if (focusGoes) emit focusedContentHidden();
}

void SlideContainer::relayout() {
  // A strip out of view stays out of view at its new height.
  if (mTarget < 0) mTarget = -contentHeight();
  setTopOffset(mTopOffset < 0 && mTarget < 0 ? -contentHeight() : mTopOffset);
}

void SlideContainer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (mContent) mContent->setGeometry(0, mTopOffset, width(), contentHeight());
}
