#include "client/UI/Update/ProgressPageRules.h"

#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Widgets/AccessibleRoles.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

QLabel* field(QWidget* parent, const char* name, bool hidden) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setHidden(hidden);
  return label;
}

}  // namespace

QVBoxLayout* wizardPageLayout(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(kWizardPageSideMargin, kWizardPageTopMargin, kWizardPageSideMargin, kWizardPageTopMargin);
  return layout;
}

ProgressPageViews makeProgressPageViews(QWidget* page) {
  ProgressPageViews views;
  auto* layout = wizardPageLayout(page);
  views.title = field(page, "titleField", false);
  views.bar = new QProgressBar(page);
  views.bar->setObjectName(QStringLiteral("progress"));
  views.bar->setRange(0, 1000);
  views.bar->setTextVisible(false);
  // A screen reader reads the bar by the title above it (what is being done, the step).
  accessible_roles::setRoleNamedBy(views.bar, QAccessible::ProgressBar, views.title->objectName());
  views.percent = field(page, "percentComplete", true);
  views.rate = field(page, "rate", true);
  views.status = field(page, "statusField", true);
  views.time = field(page, "timeField", true);
  auto* figures = new QHBoxLayout;
  figures->addWidget(views.percent);
  figures->addStretch(1);
  figures->addWidget(views.rate);
  layout->addStretch(1);
  layout->addWidget(views.title);
  layout->addWidget(views.bar);
  layout->addLayout(figures);
  layout->addWidget(views.status);
  layout->addWidget(views.time);
  layout->addStretch(2);
  return views;
}

SpinnerPageViews makeSpinnerPageViews(QWidget* page) {
  SpinnerPageViews views;
  auto* layout = wizardPageLayout(page);
  views.title = field(page, "titleField", false);
  views.spinner = busySpinner(page, "progress");
  views.text = field(page, "spinnerText", false);
  accessible_roles::setRoleNamedBy(views.spinner, QAccessible::ProgressBar, views.title->objectName());
  layout->addStretch(1);
  layout->addWidget(views.title);
  layout->addWidget(views.spinner);
  layout->addWidget(views.text, 0, Qt::AlignHCenter);
  layout->addStretch(2);
  return views;
}

void showTimeRemaining(QLabel* field, double seconds) {
  if (seconds > 0) {
    // A few seconds left is told as less than a minute, not as "About 1 minute".
    field->setText(UpdateUtilities::timeLeftText(seconds));
    field->show();
  } else {
    field->hide();
  }
}

void showProgressFigures(const ProgressPageViews& views, double percent, double kilobytesPerSecond,
                         double secondsLeft) {
  const double shown = std::isnan(percent) ? 0.0 : std::clamp(percent, 0.0, 100.0);
  views.bar->setRange(0, 1000);
  views.bar->setValue(int(shown * 10));
  views.percent->setText(UpdateUtilities::getFriendlyPercentComplete(percent));
  views.percent->show();
  views.rate->setText(UpdateUtilities::getFriendlyTransferRate(kilobytesPerSecond));
  // "0.0 KB/s" before the first bytes, or after the last, says nothing true.
  views.rate->setVisible(kilobytesPerSecond > 0.0);
  showTimeRemaining(views.time, secondsLeft);
}

ProgressPageRules::ProgressPageRules(QObject* page, const char* logName) : mPage(page), mLogName(logName) {}

void ProgressPageRules::pageShown() { mFirstDisplayTime = UIConstants::now(); }

bool ProgressPageRules::accepts(const DeviceOpProgress& progress, quint32 unitID, quint32 pageUnitID,
                                const QList<OperationToken>& tokens) const {
  if (mPageComplete || unitID != pageUnitID) return false;
  if (tokens.isEmpty()) return true;
  for (const OperationToken& token : tokens)
    if (token.identifier() == progress.token().identifier()) return true;
  return false;
}

QList<DeviceOpProgress> ProgressPageRules::savedProgress(const OperationQueueProxy& queue,
                                                         const QList<OperationToken>& tokens) {
  QList<DeviceOpProgress> saved;
  for (const OperationToken& token : tokens)
    if (const auto progress = queue.progressForToken(token)) saved.append(*progress);
  return saved;
}

void ProgressPageRules::continueToNextPage(std::function<void()> handOver) {
  if (mPageComplete || mHandOverScheduled) return;
  const int wait = UIConstants::dispatchDelayLong(mFirstDisplayTime);
  if (wait > 0 && mPage) {
    DLOG_INFO("{}: pausing until min display time has been reached", mLogName);
    mHandOverScheduled = true;
    QTimer::singleShot(wait, mPage.data(), [this, handOver = std::move(handOver)]() mutable {
      mHandOverScheduled = false;
      continueToNextPage(std::move(handOver));
    });
    return;
  }
  DLOG_INFO("{}: continuing to next page", mLogName);
  setPageComplete();
  handOver();
}

void ProgressPageRules::setPageComplete() {
  mPageComplete = true;
  mConnectWindow.end();
}

void ProgressPageRules::verifyDeviceConnection(quint32 unitID, ServiceClient& client, std::function<void()> giveUp,
                                               std::function<void()> connected, const QList<OperationToken>& followed) {
  if (mConnectWindowOpen || mPageComplete || !mPage) return;
  mConnectWindowOpen = true;
  mConnectWindow = ConnectDeviceWindowController::showModalForDevice(
      unitID, client, mPage,
      [this, giveUp = std::move(giveUp), connected = std::move(connected)](int answer) {
        if (answer != ConnectDeviceWindowController::kConnected &&
            answer != ConnectDeviceWindowController::kOperationEnded) {
          if (giveUp) giveUp();
          return;
        }
        mConnectWindowOpen = false;
        if (connected) connected();
      },
      followed);
}
