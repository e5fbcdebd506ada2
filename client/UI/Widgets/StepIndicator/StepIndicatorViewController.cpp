#include "client/UI/Widgets/StepIndicator/StepIndicatorViewController.h"

#include "client/UI/Util/OstrelImages.h"
#include "client/Util/Colors.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kCircle = 22;
constexpr int kCircleTop = 6;
// The state of a step as a screen reader reads it beside the step's title.
QString stepStateName(int state) {
  switch (state) {
    case StepDescriptor::Pending: return text("StepStatePending");
    case StepDescriptor::Current: return text("StepStateCurrent");
    case StepDescriptor::Complete: return text("StepStateComplete");
    case StepDescriptor::Skipped: return text("StepStateSkipped");
    default: return {};
  }
}

}  // namespace

StepDescriptor::StepDescriptor(QString title, QString stepKey, QVariantList controllerGroup, QObject* parent)
    : QObject(parent),
      mTitle(std::move(title)),
      mStepKey(std::move(stepKey)),
      mControllerGroup(std::move(controllerGroup)) {}

void StepDescriptor::setTitle(const QString& title) {
  if (title == mTitle) return;
  mTitle = title;
  emit titleChanged(title);
}

void StepDescriptor::setState(int state) {
  if (state == mState) return;
  mState = state;
  emit stateChanged(state);
}

QString stepStateImageName(const QVariant& state) {
  bool ok = false;
  const int value = state.toInt(&ok);
  if (!ok) return {};
  switch (value) {
    case StepDescriptor::Pending: return QStringLiteral("Ostrel_Progress_Grey_Circle");
    case StepDescriptor::Current: return QStringLiteral("Ostrel_Progress_Blue_Circle");
    case StepDescriptor::Complete: return QStringLiteral("Ostrel_Progress_Green_Check");
    case StepDescriptor::Skipped: return QStringLiteral("Ostrel_Progress_Grey_Skipped");
    default: return {};
  }
}

StepIndicatorViewController::StepIndicatorViewController(const QList<StepDescriptor*>& steps, QWidget* parent,
                                                         std::optional<bool> rightToLeft)
    : QWidget(parent), mRightToLeft(rightToLeft.value_or(QGuiApplication::layoutDirection() == Qt::RightToLeft)) {
  setObjectName(QStringLiteral("StepIndicatorViewController"));
  setMinimumHeight(62);
  mHorizontalLine = new QWidget(this);
  mHorizontalLine->setObjectName(QStringLiteral("horizontalLine"));
  mHorizontalLine->setAutoFillBackground(true);
  mHorizontalLine->hide();
  for (StepDescriptor* step : steps) {
    if (mRightToLeft) mSteps.prepend(step);
    else mSteps.append(step);
    step->setParent(this);
  }
  setupCells();
}

void StepIndicatorViewController::setupCells() {
  QPalette line = mHorizontalLine->palette();
  line.setColor(QPalette::Window, Colors::sharedInstance().darkGrey);
  mHorizontalLine->setPalette(line);
  qDeleteAll(mCells);
  mCells.clear();
  mColumnWidth = mSteps.isEmpty() ? 0.0f : float(width()) / float(mSteps.size());
  for (int i = 0; i < mSteps.size(); ++i) {
    StepDescriptor* step = mSteps.at(i);
    auto* cell = new QWidget(this);
    cell->setObjectName(QStringLiteral("StepCell"));
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(2, kCircleTop, 2, 2);
    layout->setSpacing(4);
    auto* image = new QLabel(cell);
    image->setObjectName(QStringLiteral("stepImage"));
    image->setAlignment(Qt::AlignCenter);
    image->setFixedHeight(kCircle);
    auto* title = new QLabel(step->title(), cell);
    title->setObjectName(QStringLiteral("stepTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    title->setWordWrap(true);
    layout->addWidget(image);
    layout->addWidget(title, 1);
    // The dot says where the wizard is: a screen reader reads the step and its state.
    auto show = [image, step](int state) {
      image->setPixmap(ostrel_images::image(stepStateImageName(state), QSize(kCircle, kCircle)));
      image->setProperty("imageName", stepStateImageName(state));
      image->setAccessibleName(fillText(QStringLiteral("NameAndDetail"), {step->title(), stepStateName(state)}));
    };
    show(step->state());
    connect(step, &StepDescriptor::stateChanged, image, show);
    connect(step, &StepDescriptor::titleChanged, title, &QLabel::setText);
    connect(step, &StepDescriptor::titleChanged, image, [show, step] { show(step->state()); });
    cell->setGeometry(qRound(i * mColumnWidth), 0, qRound(mColumnWidth), height());
    cell->show();
    mCells << cell;
  }
  mLineLeading = mColumnWidth * 0.5 + 1;
  mLineWidth = 0;
  placeLine();
  mHorizontalLine->lower();
}

void StepIndicatorViewController::begin() {
  if (mSteps.isEmpty()) return;
  (mRightToLeft ? mSteps.last() : mSteps.first())->setState(StepDescriptor::Current);
}

void StepIndicatorViewController::advanceToStepWithKey(const QString& key) {
  for (StepDescriptor* step : mSteps) {
    if (step->stepKey() != key) continue;
    if (step->state() == StepDescriptor::Pending) advanceToStep(step);
    return;
  }
}

void StepIndicatorViewController::passOverStepWithKey(const QString& key) {
  for (StepDescriptor* step : mSteps) {
    if (step->stepKey() != key || step->state() != StepDescriptor::Pending) continue;
    step->setPassedOver(true);
    step->setSkipped(true);
    step->setState(StepDescriptor::Skipped);
  }
}

void StepIndicatorViewController::skipStepWithKey(const QString& key) {
  for (StepDescriptor* step : mSteps)
    if (step->stepKey() == key && step->state() != StepDescriptor::Complete) step->setSkipped(true);
}

namespace {
// What a step the wizard leaves behind shows.
int leftState(const StepDescriptor& step) {
  return step.isSkipped() ? StepDescriptor::Skipped : StepDescriptor::Complete;
}
}  // namespace

void StepIndicatorViewController::advanceToStep(StepDescriptor* step) {
  QPointer<StepIndicatorViewController> self(this);
  QPointer<StepDescriptor> target(step);
  QTimer::singleShot(0, this, [self, target] {
    if (self && target) self->advance(target);
  });
}

void StepIndicatorViewController::advance(StepDescriptor* step) {
  const qsizetype i = mSteps.indexOf(step);
  if (i < 0) return;
  const qsizetype count = mSteps.size();
  if ((!mRightToLeft && i == 0) || (mRightToLeft && i == count - 1)) return;
  // The step before it in logical order is done, the steps passed over aside.
  const qsizetype back = mRightToLeft ? 1 : -1;
  qsizetype before = i + back;
  while (before >= 0 && before < count && before + back >= 0 && before + back < count &&
         mSteps.at(before)->isPassedOver())
    before += back;
  mSteps.at(before)->setState(leftState(*mSteps.at(before)));
  mHorizontalLine->show();
  const qsizetype position = mRightToLeft ? count - 1 - i : i;
  const float target = float(position) * mColumnWidth;
  auto* animation = new QPropertyAnimation(this, "lineWidth", this);
  animation->setDuration(std::max(1, UIConstants::scaledMilliseconds(kAdvanceSeconds)));
  animation->setStartValue(mLineWidth);
  animation->setEndValue(double(target));
  QPointer<StepDescriptor> guard(step);
  connect(animation, &QPropertyAnimation::finished, this, [guard] {
    if (guard && guard->state() == StepDescriptor::Pending) guard->setState(StepDescriptor::Current);
  });
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void StepIndicatorViewController::end() {
  for (StepDescriptor* step : mSteps)
    if (!step->isPassedOver()) step->setState(leftState(*step));
}

void StepIndicatorViewController::setWidth(int width) {
  resize(width, height());
  setupCells();
}

void StepIndicatorViewController::setLineWidth(double width) {
  mLineWidth = width;
  placeLine();
}

bool StepIndicatorViewController::isLineVisible() const { return !mHorizontalLine->isHidden(); }

void StepIndicatorViewController::placeLine() {
  const int y = kCircleTop + kCircle / 2 - 1;
  const double x = mRightToLeft ? width() - mLineLeading - mLineWidth : mLineLeading;
  mHorizontalLine->setGeometry(qRound(x), y, qRound(mLineWidth), 3);
}

void StepIndicatorViewController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const double width = mLineWidth;
  setupCells();
  mLineWidth = width;
  placeLine();
}
