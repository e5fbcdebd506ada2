#include "client/UI/BannerBar.h"

#include "client/UI/Colors.h"
#include "platform/Dispatch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

SimpleBannerBar::SimpleBannerBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("BannerBar"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 6, 12, 6);
  mLabel = new QLabel(this);
  mLabel->setWordWrap(true);
  layout->addWidget(mLabel);
  setAutoFillBackground(true);
  refresh();
}

void SimpleBannerBar::postNotification(const BannerRequest& banner) {
  if (!platform::isMainThread()) {
    QPointer<SimpleBannerBar> self(this);
    platform::dispatchMain([self, banner] {
      if (self) self->postNotification(banner);
    });
    return;
  }
  const auto it = mGlobal.constFind(banner.type);
  if (it != mGlobal.constEnd() && it->priority > banner.priority) return;
  mGlobal.insert(banner.type, banner);
  refresh();
}

void SimpleBannerBar::dismissGlobalNotificationOfType(int type) {
  if (!platform::isMainThread()) {
    QPointer<SimpleBannerBar> self(this);
    platform::dispatchMain([self, type] {
      if (self) self->dismissGlobalNotificationOfType(type);
    });
    return;
  }
  mGlobal.remove(type);
  refresh();
}

void SimpleBannerBar::collapse() {
  mGlobal.clear();
  refresh();
}

void SimpleBannerBar::suspendGlobalNotifications() {
  mSuspended = true;
  refresh();
}

void SimpleBannerBar::awakenSuspendedGlobalNotifications() {
  mSuspended = false;
  refresh();
}

std::optional<BannerRequest> SimpleBannerBar::shownBanner() const {
  if (mSuspended || mGlobal.isEmpty()) return std::nullopt;
  const BannerRequest* best = nullptr;
  for (const BannerRequest& banner : mGlobal)
    if (!best || banner.priority > best->priority) best = &banner;
  return *best;
}

void SimpleBannerBar::refresh() {
  const auto banner = shownBanner();
  setVisible(banner.has_value());
  if (!banner) return;
  const Colors& colors = Colors::sharedInstance();
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, banner->displayType == kBannerDisplayError ? colors.red : colors.lightBlue);
  palette.setColor(QPalette::WindowText, Qt::white);
  setPalette(palette);
  mLabel->setText(banner->text);
}
