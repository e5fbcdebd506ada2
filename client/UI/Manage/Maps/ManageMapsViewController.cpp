#include "client/UI/Manage/Maps/ManageMapsViewController.h"

#include "client/Operations/UpdateRequest.h"
#include "client/UI/Manage/ManageTexts.h"
#include "client/UI/Manage/Utilities/UtilityPod.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/EulaAgent.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "core/updates/map/MapUpdateRecords.h"
#include "platform/Log.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QString displayNameOf(const QVariant& update) {
  if (update.metaType() == QMetaType::fromType<MapUpdate>()) return update.value<MapUpdate>().displayName();
  return {};
}

}  // namespace

ManageMapsViewController::ManageMapsViewController(DeviceTabParts parts, QWidget* parent)
    : QWidget(parent), mParts(std::move(parts)) {
  setObjectName(QStringLiteral("ManageMapsViewController"));
  IPCServiceProtocol* service = mParts.client.service();
  if (service && mParts.device) mUpdateGroup = service->updatesForDevice(mParts.device->unitID());
  if (mUpdateGroup) {
    for (const QVariant& update : mUpdateGroup->mapUpdates()) mUpdates << update;
    for (const QVariant& reinstall : mUpdateGroup->mapReinstalls()) mReinstalls << reinstall;
    // The group keeps its maps by key in no fixed order: the rows and the pop-up list them by
    // name, the same way every time the page opens.
    const auto byName = [](const QVariant& a, const QVariant& b) {
      return QString::localeAwareCompare(displayNameOf(a), displayNameOf(b)) < 0;
    };
    std::stable_sort(mUpdates.begin(), mUpdates.end(), byName);
    std::stable_sort(mReinstalls.begin(), mReinstalls.end(), byName);
  }
  const bool forSale = mUpdateGroup && !mUpdateGroup->mapsForSale().isEmpty();
  mShouldHidePurchasePod = !forSale;
  mShouldHideReinstallPod = mReinstalls.isEmpty();
  mShouldHideUpdatesAvailablePod = mUpdates.isEmpty();
  mShouldHideSearchForMapsPod = !(mUpdates.isEmpty() && mReinstalls.isEmpty()) || forSale;
  // With one reinstall and no update there is nothing to choose between.
  mPopUpHidden = mReinstalls.size() == 1 && mUpdates.isEmpty();

  mLayout = new QVBoxLayout(this);
  mLayout->setContentsMargins(margin_set::kTab);
  mLayout->setSpacing(12);
  if (!mShouldHideUpdatesAvailablePod) {
    QWidget* updatesBox = box("UpdatesAvailableHeader", nullptr);
    const int rows = int(mUpdates.size());
    mTableHeight = rows >= 4 ? kMaximumTableHeight : kRowHeight * rows;
    // The table shows three rows at most; more scroll.
    auto* scroll = new QScrollArea(updatesBox);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* table = new QWidget(scroll);
    table->setObjectName(QStringLiteral("tableView"));
    auto* tableLayout = new QVBoxLayout(table);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->setSpacing(kRowHeight - 30);
    for (int row = 0; row < rows; ++row) {
      auto* cell = new QWidget(table);
      auto* cellLayout = new QHBoxLayout(cell);
      cellLayout->setContentsMargins(0, 0, 0, 0);
      QLabel* name = manage_texts::plainLabel(cell);
      name->setText(displayNameOf(mUpdates.at(row)));
      auto* install = new QPushButton(text("Install"), cell);
      cellLayout->addWidget(name, 1);
      cellLayout->addWidget(install);
      cell->setFixedHeight(30);
      tableLayout->addWidget(cell);
      connect(install, &QPushButton::clicked, this, [this, row] { installPressed(row); });
    }
    scroll->setWidget(table);
    scroll->setFixedHeight(mTableHeight);
    updatesBox->layout()->addWidget(scroll);
  }
  if (!mShouldHideReinstallPod) {
    QWidget* current = box("CurrentMapHeader", nullptr);
    QLabel* maps = manage_texts::plainLabel(current);
    maps->setObjectName(QStringLiteral("currentMaps"));
    maps->setText(currentMapsText());
    current->layout()->addWidget(maps);
    QWidget* change = box("ChangeOrReinstallHeader", "ChangeOrReinstallBody");
    auto* popUp = new QComboBox(change);
    for (const QVariant& reinstall : mReinstalls) popUp->addItem(displayNameOf(reinstall));
    popUp->setAccessibleName(text("ChangeOrReinstallHeader"));
    popUp->setVisible(!mPopUpHidden);
    auto* buttons = new QHBoxLayout;
    auto* changeRegion = new QPushButton(text("ChangeMap"), change);
    auto* reinstall = new QPushButton(text("ReinstallMap"), change);
    buttons->addWidget(popUp);
    buttons->addWidget(changeRegion);
    buttons->addWidget(reinstall);
    buttons->addStretch();
    static_cast<QVBoxLayout*>(change->layout())->addLayout(buttons);
    connect(changeRegion, &QPushButton::clicked, this, &ManageMapsViewController::changeRegionPressed);
    connect(reinstall, &QPushButton::clicked, this, &ManageMapsViewController::reinstallPressed);
  }
  if (!mShouldHidePurchasePod) {
    QWidget* purchase = box("PurchaseUpdateHeader", "PurchaseUpdateDescription");
    auto* options = new QPushButton(text("SeeOptionsAndPricing"), purchase);
    purchase->layout()->addWidget(options);
    purchase->layout()->setAlignment(options, Qt::AlignLeft);
    connect(options, &QPushButton::clicked, this, &ManageMapsViewController::optionsAndPricingPressed);
  }
  if (!mShouldHideSearchForMapsPod) {
    QWidget* search = box("NoMapsInstalled", nullptr);
    search->setObjectName(QStringLiteral("searchForMapsBox"));
  }
  mLayout->addStretch(1);
}

QString ManageMapsViewController::title() const { return text("TabMaps"); }

QWidget* ManageMapsViewController::box(const char* headerKey, const char* bodyKey) {
  auto* frame = new PodFrame(QString::fromLatin1(headerKey), this);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(margin_set::kPanel);
  QLabel* header = manage_texts::plainLabel(frame, true);
  header->setText(text(headerKey));
  layout->addWidget(header);
  if (bodyKey) {
    QLabel* body = manage_texts::plainLabel(frame);
    body->setText(text(bodyKey));
    layout->addWidget(body);
  }
  mLayout->addWidget(frame);
  return frame;
}

QString ManageMapsViewController::currentMapsText() const {
  QString maps;
  for (const QVariant& reinstall : mReinstalls)
    maps = maps.isEmpty() ? displayNameOf(reinstall) : maps + QStringLiteral(" \n") + displayNameOf(reinstall);
  return maps;
}

void ManageMapsViewController::installPressed(int row) {
  if (row < 0 || !mUpdateGroup || row >= mUpdateGroup->mapUpdates().size() || row >= mUpdates.size()) return;
  const QVariant update = mUpdates.at(row);
  DLOG_INFO("ManageMapsViewController - Install pressed: {}", displayNameOf(update));
  const UpdateRequest request = UpdateRequest::changeRegionRequestWithMapUpdate(update, *mUpdateGroup);
  QPointer<ManageMapsViewController> self(this);
  EulaAgent::sharedInstance().showEulaModalForUrls(eulaUrlsOfUpdates(request.allQueuedUpdates()), mParts.client,
                                                   [self, update](bool cancelled) {
                                                     if (self && !cancelled) self->pushIntroFor(update);
                                                   });
}

void ManageMapsViewController::pushIntroFor(const QVariant& update) {
  if (!mUpdateGroup || !mParts.navigation || !mParts.banners) return;
  const UpdateRequest request = UpdateRequest::changeRegionRequestWithMapUpdate(update, *mUpdateGroup);
  QWidget* intro = doors::open<doors::UpdateIntroPage>(PageContext{mParts.navigation, mParts.banners},
                                                       {.updateRequest = request, .isGolfSoftwareUpdateOnly = false});
  if (intro) mParts.navigation->pushViewController(intro, true);
}

void ManageMapsViewController::optionsAndPricingPressed() {
  DLOG_INFO("ManageMapsViewController - See Options & Pricing pressed");
}

void ManageMapsViewController::changeRegionPressed() { DLOG_INFO("ManageMapsViewController - Change Regions pressed"); }

void ManageMapsViewController::reinstallPressed() { DLOG_INFO("ManageMapsViewController - Reinstall Maps pressed"); }
