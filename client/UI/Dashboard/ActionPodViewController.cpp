#include "client/UI/Dashboard/ActionPodViewController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/KeyboardTile.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/WidgetHelpers.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kPodWidth = 300;
constexpr int kImageTopWithoutDescription = 40;

void setAlpha(QWidget* widget, double alpha) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
  }
  effect->setOpacity(alpha);
}
}  // namespace

ActionPodViewController::ActionPodViewController(const QString& className, const QString& title,
                                                 const QString& subtitle, const QString& imageName,
                                                 std::function<void()> action, bool enabled, QWidget* parent)
    : QWidget(parent),
      mName(className),
      mTitle(title),
      mSubtitle(subtitle),
      mImageName(imageName),
      mAction(std::move(action)),
      mEnabled(enabled) {
  setObjectName(className);
  setAttribute(Qt::WA_Hover);
  setMinimumWidth(kPodWidth);
  // Space or Return opens it as a click does; a screen reader reads it by its title and its
  // description.
  keyboard_tile::install(this, [this] { buttonClicked(); });
  keyboard_tile::setName(this, title);
  setAccessibleDescription(subtitle);
  auto* layout = new QVBoxLayout(this);
  constexpr QMargins kActionPod{16, 16, 16, 16};
  layout->setContentsMargins(kActionPod);
  layout->setSpacing(6);
  mImageView = new QLabel(this);
  mImageView->setObjectName(QStringLiteral("imageView"));
  mImageView->setAlignment(Qt::AlignCenter);
  mImageView->setPixmap(ostrel_images::image(imageName, QSize(48, 48)));
  mTitleField = new QLabel(title, this);
  mTitleField->setObjectName(QStringLiteral("titleField"));
  mTitleField->setAlignment(Qt::AlignCenter);
  setBoldFont(mTitleField);
  mSubtitleField = new QLabel(subtitle, this);
  mSubtitleField->setObjectName(QStringLiteral("subtitleField"));
  mSubtitleField->setAlignment(Qt::AlignCenter);
  mSubtitleField->setWordWrap(true);
  mSubtitleField->setStyleSheet(QStringLiteral("color: %1;").arg(Colors::sharedInstance().darkGrey.name()));
  // Without a description the icon moves down and the title gap closes.
  if (subtitle.isEmpty()) {
    mImageTop = kImageTopWithoutDescription;
    layout->setSpacing(0);
    mSubtitleField->hide();
  }
  layout->addSpacing(mImageTop - 16);
  layout->addWidget(mImageView);
  layout->addWidget(mTitleField);
  layout->addWidget(mSubtitleField);
  layout->addStretch(1);
  setMinimumHeight(150);
  updateView();
}

void ActionPodViewController::setPodEnabled(bool enabled) {
  if (mEnabled == enabled) return;
  mEnabled = enabled;
  updateView();
  emit podEnabledChanged();
}

void ActionPodViewController::updateView() {
  setCursor(mEnabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  keyboard_tile::setOpenable(this, mEnabled);
  for (QWidget* part :
       {static_cast<QWidget*>(mImageView), static_cast<QWidget*>(mTitleField), static_cast<QWidget*>(mSubtitleField)})
    setAlpha(part, contentAlpha());
  update();
}

void ActionPodViewController::buttonClicked() {
  if (mEnabled && mAction) mAction();
}

void ActionPodViewController::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) return buttonClicked();
  QWidget::mouseReleaseEvent(event);
}

void ActionPodViewController::enterEvent(QEnterEvent* event) {
  mHovered = true;
  update();
  QWidget::enterEvent(event);
}

void ActionPodViewController::leaveEvent(QEvent* event) {
  mHovered = false;
  update();
  QWidget::leaveEvent(event);
}

void ActionPodViewController::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRect tile = rect().adjusted(1, 1, -1, -1);
  if (mHovered && mEnabled) theme::drawThemeHoverRect(painter, tile);
  else theme::drawThemeRect(painter, tile);
}

// ---- Marine charts

ActionPodMarineChartsViewController::ActionPodMarineChartsViewController(ServiceClient& client, AccountPtr account,
                                                                         std::function<void()> action, QWidget* parent)
    : ActionPodViewController(QStringLiteral("ActionPodMarineChartsViewController"),
                              localizedString(QStringLiteral("MarineCharts")),
                              localizedString(QStringLiteral("MarineManageChartsDescription")),
                              QStringLiteral("Ostrel_Pod_Icon_Charts_Normal"), std::move(action), false, parent),
      mClient(client),
      mListening(mClient, std::make_shared<PageListener>(this)),
      mAccount(std::move(account)) {}

ActionPodMarineChartsViewController::~ActionPodMarineChartsViewController() = default;

void ActionPodMarineChartsViewController::viewWillAppear(bool) { mListening.start(); }

void ActionPodMarineChartsViewController::viewWillDisappear(bool) { mListening.stop(); }

void ActionPodMarineChartsViewController::getChartsComplete(const std::optional<ChartsForCustomerResponse>& response,
                                                            const QString& customerGuid) {
  if (!response || !mAccount || customerGuid != mAccount->customerGuid() || mSubscriptionsFound) return;
  mChartsFound = !response->charts().isEmpty();
  setPodEnabled(mChartsFound);
}

void ActionPodMarineChartsViewController::getChartSubscriptionsComplete(
    const std::optional<GetChartSubscriptionsResponse>& response, const QString& customerGuid) {
  if (!response || !mAccount || customerGuid != mAccount->customerGuid() || mChartsFound) return;
  mSubscriptionsFound = !response->chartSubscriptions().isEmpty();
  setPodEnabled(mSubscriptionsFound);
}
