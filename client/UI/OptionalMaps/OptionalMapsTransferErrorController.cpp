#include "client/UI/OptionalMaps/OptionalMapsTransferErrorController.h"

#include "client/UI/OptionalMaps/MapChangeSummary.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

QLabel* boldLabel(const QString& value, QWidget* parent) {
  auto* field = new QLabel(value, parent);
  setBoldFont(field);
  return field;
}

}  // namespace

OptionalMapsTransferErrorController::OptionalMapsTransferErrorController(QList<UniversalMapUpdate> failedMaps,
                                                                         ClientDevicePtr device, BannerBar& notifCenter,
                                                                         NavigationController& navController,
                                                                         ServiceClient& ipcClient, QWidget* parent)
    : QDialog(parent),
      mFailedMaps(std::move(failedMaps)),
      mDevice(std::move(device)),
      mNotifCenter(notifCenter),
      mNavController(navController),
      mIpcClient(ipcClient) {
  PageFrame frame(this, "OptionalMapsTransferErrorController", text("SomeChangesNotApplied"));
  setMinimumWidth(460);
  QLabel* pageHeader = frame.title(text("SomeChangesNotApplied"), "pageHeader");
  setBoldFont(pageHeader);
  pageHeader->setWordWrap(true);

  const char* headers[] = {"MyDevice", "RemovableStorage"};
  const char* titles[] = {"Update", "Install", "Remove"};
  for (int storage = 0; storage < 2; ++storage) {
    auto* section = new QWidget(this);
    section->setObjectName(QString::fromLatin1(storage == 0 ? "myDeviceView" : "removableStorageView"));
    auto* grid = new QGridLayout(section);
    constexpr QMargins kSectionGrid{12, 6, 0, 6};
    grid->setContentsMargins(kSectionGrid);
    grid->addWidget(boldLabel(text(headers[storage]), section), 0, 0, 1, 2);
    for (int kind = 0; kind < 3; ++kind) {
      auto* title = new QLabel(text(titles[kind]), section);
      title->setAlignment(Qt::AlignTop | Qt::AlignLeft);
      auto* list = new QLabel(section);
      list->setTextFormat(Qt::PlainText);  // map names are the service's, never markup
      list->setWordWrap(true);
      list->setObjectName(QStringLiteral("list%1").arg(storage * 3 + kind));
      grid->addWidget(title, kind + 1, 0);
      grid->addWidget(list, kind + 1, 1);
      mTitles[storage * 3 + kind] = title;
      mLists[storage * 3 + kind] = list;
    }
    grid->setColumnStretch(1, 1);
    mSections[storage] = section;
    frame.column()->addWidget(section);
  }
  frame.column()->addStretch(1);

  mRetryButton = new QPushButton(text("Retry"), this);
  mCloseButton = new QPushButton(text("CloseButtonText"), this);
  mRetryButton->setDefault(true);
  frame.addButton(mCloseButton, "closeButton");
  frame.addButton(mRetryButton, "retryButton");
  connect(mRetryButton, &QPushButton::clicked, this, &OptionalMapsTransferErrorController::retryButtonPressed);
  connect(mCloseButton, &QPushButton::clicked, this, &OptionalMapsTransferErrorController::closeButtonPressed);
  setSummaryStrings();
}

QString OptionalMapsTransferErrorController::formatSummaryString(const QList<UniversalMapUpdate>& maps) {
  QStringList lines;
  for (const UniversalMapUpdate& change : maps)
    lines << QStringLiteral("\u2022    %1 %2").arg(text("MapLabel"), mapChangeName(change));
  return lines.join(QLatin1Char('\n'));
}

void OptionalMapsTransferErrorController::setSummaryStrings() {
  const auto sorted = sortMapChanges(mFailedMaps);
  for (int storage = 0; storage < 2; ++storage) {
    const MapChangeLists& lists = sorted[storage];
    if (lists.isEmpty()) {
      delete mSections[storage].data();
      continue;
    }
    const QList<UniversalMapUpdate>* byKind[] = {&lists.updates, &lists.installs, &lists.removals};
    for (int kind = 0; kind < 3; ++kind) {
      const int index = storage * 3 + kind;
      if (byKind[kind]->isEmpty()) {
        delete mTitles[index].data();
        delete mLists[index].data();
      } else {
        mLists[index]->setText(formatSummaryString(*byKind[kind]));
      }
    }
  }
  adjustSize();
}

void OptionalMapsTransferErrorController::retryButtonPressed() {
  // Without the device there is nothing to retry on: the window ends there.
  if (mConnectDeviceWindow.isOpen()) return;
  const quint32 unit = mDevice ? mDevice->unitID() : 0;
  mConnectDeviceWindow = ConnectDeviceWindowController::showModalForDevice(unit, mIpcClient, this, [this](int answer) {
    if (answer == ConnectDeviceWindowController::kConnected) return retry();
    endDialog(this, 0);
    mNavController.popViewControllerAnimated(true);
  });
}

void OptionalMapsTransferErrorController::retry() {
  UniversalMapUpdateRequest request;
  request.setSelectedMaps(mFailedMaps);
  request.setUnitID(mDevice ? mDevice->unitID() : 0);
  if (QWidget* progress = doors::open<doors::MapChangesProgressPage>(PageContext{&mNavController, &mNotifCenter},
                                                                     {.changes = request, .device = mDevice}))
    mNavController.pushViewController(progress, true);
  endDialog(this, 1);
}

void OptionalMapsTransferErrorController::closeButtonPressed() { endDialog(this, 0); }
