#include "client/UI/OptionalMaps/ApplyChangesViewController.h"

#include "client/UI/OptionalMaps/MapChangeSummary.h"
#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/EulaAgent.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/DefaultButton.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/device/ClientDevice.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QLabel* boldLabel(const QString& value, QWidget* parent, double scale = 1.0) {
  auto* label = new QLabel(value, parent);
  setBoldFont(label, scale);
  return label;
}

quint64 sizeOf(const UniversalMapUpdate& change) {
  quint64 size = 0;
  if (!change.option()) return 0;
  for (const Content& file : change.option()->files())
    for (const DeliverableOption& deliverable : file.deliverableOptions()) size += deliverable.sizeInBytes();
  return size;
}

}  // namespace

ApplyChangesViewController::ApplyChangesViewController(NavigationController& navController, BannerBar& notifController,
                                                       QList<UniversalMapUpdate> maps, ServiceClient& ipcClient,
                                                       quint32 unitId, ClientDevicePtr device, QWidget* parent)
    : BackButtonPage(parent),
      mNavController(navController),
      mNotifController(notifController),
      mMaps(std::move(maps)),
      mIpcClient(ipcClient),
      mUnitId(unitId),
      mDevice(device ? std::move(device) : ActiveItem::sharedInstance().device()) {
  PageFrame frame(this, "ApplyChangesViewController", QString());
  frame.margins(margin_set::kPageOverButtons);
  QVBoxLayout* layout = frame.column();
  layout->addWidget(boldLabel(text("ReadyToApplyChanges"), this, 1.4));
  mEstimatedTime = new QLabel(this);
  mEstimatedTime->setObjectName(QStringLiteral("estimatedTime"));
  layout->addWidget(mEstimatedTime);
  // Once begun, the changes run to their end: nothing stops them.
  auto* doNotDisconnect =
      new QLabel(text("PleaseDoNotDisconnect") + QLatin1Char(' ') + text("MapChangesCannotStopOnce"), this);
  doNotDisconnect->setObjectName(QStringLiteral("doNotDisconnect"));
  doNotDisconnect->setWordWrap(true);
  layout->addWidget(doNotDisconnect);
  layout->addSpacing(12);
  const char* headings[] = {"MyDevice", "RemovableStorage"};
  for (int storage = 0; storage < 2; ++storage) {
    mHeadings[storage] = boldLabel(text(headings[storage]), this);
    layout->addWidget(mHeadings[storage]);
    for (int kind = 0; kind < 3; ++kind) {
      auto* list = new QLabel(this);
      list->setObjectName(QStringLiteral("list%1").arg(storage * 3 + kind));
      list->setTextFormat(Qt::PlainText);  // map names are the service's, never markup
      list->setWordWrap(true);
      constexpr QMargins kListIndent{12, 0, 0, 0};
      list->setContentsMargins(kListIndent);
      mLists[storage * 3 + kind] = list;
      layout->addWidget(list);
    }
    layout->addSpacing(8);
  }
  layout->addStretch(1);
  mCancelButton = frame.addButton(new QPushButton(text("Cancel"), this), "cancelButton");
  mContinueButton = frame.addButton(new QPushButton(text("Continue"), this), "continueButton");
  default_button::set(this, mContinueButton);
  connect(mCancelButton, &QPushButton::clicked, this, &ApplyChangesViewController::cancelClicked);
  connect(mContinueButton, &QPushButton::clicked, this, &ApplyChangesViewController::continueClicked);
  setEstimatedInstallTime();
  setSummaryStrings();
}

std::optional<double> ApplyChangesViewController::estimatedSeconds(const QList<UniversalMapUpdate>& maps,
                                                                   double downloadRate, double installRate) {
  double total = 0.0;
  for (const UniversalMapUpdate& change : maps) {
    if (change.uninstall()) continue;  // a removal downloads and builds nothing
    const double seconds =
        UpdateUtilities::calculateInstallTimeForSize(sizeOf(change), downloadRate, installRate, true);
    if (seconds < 0) return std::nullopt;
    total += seconds;
  }
  return total;
}

void ApplyChangesViewController::setEstimatedInstallTime() {
  IPCServiceProtocol* service = mIpcClient.service();
  const double downloadRate = service ? service->historicalDownloadRate() : 1.0;
  const double installRate = mDevice ? mDevice->historicalTransferRate() : 1.0;
  const std::optional<double> seconds = estimatedSeconds(mMaps, downloadRate, installRate);
  const QString shown = seconds ? UpdateUtilities::stringForTimeInterval(*seconds, false) : text("Unknown");
  mEstimatedTime->setText(shown.isEmpty() ? QString() : fillText(QStringLiteral("EstimatedInstallTime"), {shown}));
}

QString ApplyChangesViewController::formatSummaryString(const QString& prefix, const QList<UniversalMapUpdate>& maps) {
  QStringList lines;
  for (const UniversalMapUpdate& change : maps) lines << QStringLiteral("%1: %2").arg(prefix, mapChangeName(change));
  return lines.join(QLatin1Char('\n'));
}

void ApplyChangesViewController::setSummaryStrings() {
  const auto sorted = sortMapChanges(mMaps);
  const char* prefixes[] = {"Update", "Install", "Remove"};
  for (int storage = 0; storage < 2; ++storage) {
    const MapChangeLists& lists = sorted[storage];
    if (lists.isEmpty()) delete mHeadings[storage].data();
    const QList<UniversalMapUpdate>* byKind[] = {&lists.updates, &lists.installs, &lists.removals};
    for (int kind = 0; kind < 3; ++kind) {
      QLabel* field = mLists[storage * 3 + kind];
      if (byKind[kind]->isEmpty()) delete field;
      else field->setText(formatSummaryString(text(prefixes[kind]), *byKind[kind]));
    }
  }
}

void ApplyChangesViewController::viewDidAppear(bool) {
  if (mEulasAsked) return;
  mEulasAsked = true;
  promptEulas();
}

void ApplyChangesViewController::promptEulas() {
  QVariantList urls;
  for (const UniversalMapUpdate& change : mMaps)
    for (const QString& address : change.map().eulaUrls().value_or(QStringList())) {
      const QUrl url(address, QUrl::StrictMode);
      if (url.isValid() && !url.isEmpty()) urls << url;
    }
  QPointer<ApplyChangesViewController> self(this);
  EulaAgent::sharedInstance().showEulaModalForUrls(urls, mIpcClient, [self](bool cancelled) {
    if (self && cancelled && self->mNavController.topViewController() == self)
      self->mNavController.popViewControllerAnimated(true);
  });
}

void ApplyChangesViewController::cancelClicked() { mNavController.popViewControllerAnimated(true); }

void ApplyChangesViewController::continueClicked() {
  UniversalMapUpdateRequest request;
  request.setSelectedMaps(mMaps);
  request.setUnitID(mUnitId);
  if (QWidget* progress = doors::open<doors::MapChangesProgressPage>(PageContext{&mNavController, &mNotifController},
                                                                     {.changes = request, .device = mDevice}))
    mNavController.pushViewController(progress, true);
}
