#include "client/UI/Manage/Utilities/OptionalUpdatesPodViewController.h"

#include "client/Operations/OperationQueueProxy.h"
#include "client/Operations/UpdateRequest.h"
#include "client/UI/Manage/Utilities/OperationProgressWindowController.h"
#include "client/UI/Manage/Utilities/UtilitiesViewController.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Widgets/Buttons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QString identifierOf(const QVariant& update) {
  if (update.metaType() == QMetaType::fromType<LanguagePackUpdate>())
    return update.value<LanguagePackUpdate>().updateKey().identifier();
  return update.value<FirmwareUpdate>().updateKey().identifier();
}

void sortByName(QList<OptionalUpdateItemModel>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const OptionalUpdateItemModel& a, const OptionalUpdateItemModel& b) {
    return QString::compare(a.name(), b.name(), Qt::CaseInsensitive) < 0;
  });
}

}  // namespace

OptionalUpdatesPodViewController::OptionalUpdatesPodViewController(DeviceTabParts parts,
                                                                   UtilitiesViewController* utilities, QWidget* parent)
    : UtilityPod(QStringLiteral("OptionalUpdatesPodViewController"), parent),
      mParts(std::move(parts)),
      mUtilities(utilities) {
  setTexts("OptionalUpdatesHeader", "OptionalUpdatesBody");
  mLanguage = makeGroup("OptionalUpdateLanguage", "OptionalLanguageFilesEmpty");
  mOther = makeGroup("OptionalUpdateOther", "OptionalUpdatesEmpty");
  mInstallNow = new QPushButton(text("InstallNow"), this);
  mInstallNow->setEnabled(false);
  content()->addWidget(mInstallNow, 0, Qt::AlignLeft);
  connect(mLanguage.disclosure, &QToolButton::clicked, this,
          &OptionalUpdatesPodViewController::languageDisclosureClicked);
  connect(mOther.disclosure, &QToolButton::clicked, this, &OptionalUpdatesPodViewController::otherDisclosureClicked);
  connect(mInstallNow, &QPushButton::clicked, this, &OptionalUpdatesPodViewController::installNowClicked);
  loadUpdates();
}

OptionalUpdatesPodViewController::Group OptionalUpdatesPodViewController::makeGroup(const char* labelKey,
                                                                                    const char* emptyKey) {
  Group group;
  group.disclosure = new DisclosureButton(this);
  group.disclosure->setArrowType(Qt::RightArrow);
  group.disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  group.disclosure->setAutoRaise(true);
  group.disclosure->setText(text(labelKey));
  group.box = new QWidget(this);
  auto* boxLayout = new QVBoxLayout(group.box);
  constexpr QMargins kGroupIndent{24, 0, 0, 0};
  boxLayout->setContentsMargins(kGroupIndent);
  group.rows = new QVBoxLayout;
  group.empty = plainLabel(group.box);
  group.empty->setText(text(emptyKey));
  boxLayout->addLayout(group.rows);
  boxLayout->addWidget(group.empty);
  group.box->hide();
  content()->addWidget(group.disclosure, 0, Qt::AlignLeft);
  content()->addWidget(group.box);
  return group;
}

void OptionalUpdatesPodViewController::loadUpdates() {
  mLanguagePacks.clear();
  mOptionalUpdates.clear();
  IPCServiceProtocol* service = mParts.client.service();
  const std::optional<UpdateGroup> group =
      service && mParts.device ? service->updatesForDevice(mParts.device->unitID()) : std::nullopt;
  if (group) {
    for (const FirmwareUpdate& update : group->optionalFirmware())
      mOptionalUpdates << OptionalUpdateItemModel(QVariant::fromValue(update));
    for (const LanguagePackUpdate& update : group->languagePacks())
      mLanguagePacks << OptionalUpdateItemModel(QVariant::fromValue(update));
  }
  sortByName(mOptionalUpdates);
  sortByName(mLanguagePacks);
  showRows(mOther, false);
  showRows(mLanguage, true);
}

void OptionalUpdatesPodViewController::showRows(Group& group, bool languagePack) {
  while (QLayoutItem* item = group.rows->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const QList<OptionalUpdateItemModel>& rows = languagePack ? mLanguagePacks : mOptionalUpdates;
  for (int i = 0; i < rows.size(); ++i) {
    auto* row = new QWidget(group.box);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* box = new QCheckBox(rows.at(i).name(), row);
    box->setChecked(rows.at(i).selected());
    QLabel* size = plainLabel(row);
    size->setText(rows.at(i).size());
    layout->addWidget(box, 1);
    layout->addWidget(size);
    group.rows->addWidget(row);
    connect(box, &QCheckBox::clicked, this,
            [this, languagePack, i](bool ticked) { setSelected(languagePack, i, ticked); });
  }
}

void OptionalUpdatesPodViewController::updateHeight(Group& group, const QList<OptionalUpdateItemModel>& rows) {
  const bool open = group.disclosure->isChecked();
  group.disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
  group.box->setVisible(open);
  group.empty->setVisible(open && rows.isEmpty());
  if (mUtilities) mUtilities->updateTableCell(this);
}

void OptionalUpdatesPodViewController::updateLanguagesHeight() { updateHeight(mLanguage, mLanguagePacks); }
void OptionalUpdatesPodViewController::updateOtherSoftwareHeight() { updateHeight(mOther, mOptionalUpdates); }
void OptionalUpdatesPodViewController::languageDisclosureClicked() { updateLanguagesHeight(); }
void OptionalUpdatesPodViewController::otherDisclosureClicked() { updateOtherSoftwareHeight(); }

void OptionalUpdatesPodViewController::setSelected(bool languagePack, int row, bool selected) {
  QList<OptionalUpdateItemModel>& rows = languagePack ? mLanguagePacks : mOptionalUpdates;
  if (row < 0 || row >= rows.size()) return;
  rows[row].setSelected(selected);
  Group& group = languagePack ? mLanguage : mOther;
  if (QLayoutItem* item = group.rows->itemAt(row)) {
    if (auto* box = item->widget()->findChild<QCheckBox*>()) box->setChecked(selected);
  }
  itemCheckBoxClicked();
}

void OptionalUpdatesPodViewController::itemCheckBoxClicked() {
  auto ticked = [](const OptionalUpdateItemModel& row) { return row.selected(); };
  mInstallNow->setEnabled(std::any_of(mOptionalUpdates.cbegin(), mOptionalUpdates.cend(), ticked) ||
                          std::any_of(mLanguagePacks.cbegin(), mLanguagePacks.cend(), ticked));
}

void OptionalUpdatesPodViewController::installNowClicked() {
  if (!mParts.device) return;
  const quint32 unit = mParts.device->unitID();
  ConnectDeviceWindowController::showModalForDevice(unit, mParts.client, this, [this, unit](int answer) {
    if (answer != ConnectDeviceWindowController::kCancelled) install(unit);
  });
}

void OptionalUpdatesPodViewController::install(quint32 unit) {
  mInstallNow->setEnabled(false);
  QList<LanguagePackUpdate> packs;
  for (const OptionalUpdateItemModel& row : mLanguagePacks)
    if (row.selected()) packs << row.update().value<LanguagePackUpdate>();
  std::stable_sort(packs.begin(), packs.end(), [](const LanguagePackUpdate& a, const LanguagePackUpdate& b) {
    return a.languagePackSize() < b.languagePackSize();
  });
  QVariantList updates;
  for (const LanguagePackUpdate& pack : packs) updates << QVariant::fromValue(pack);
  QSet<QString> otherInstalled;
  for (const OptionalUpdateItemModel& row : mOptionalUpdates) {
    if (!row.selected()) continue;
    updates << row.update();
    otherInstalled.insert(identifierOf(row.update()));
  }
  QSet<QString> allInstalled = otherInstalled;
  for (const LanguagePackUpdate& pack : packs) allInstalled.insert(pack.updateKey().identifier());

  auto queue = OperationQueueProxy::create(mParts.client, mParts.oauthUtil, unit);
  queue->startUpdates(UpdateRequest::updateRequestWithOptionalUpdates(updates));
  OperationProgressWindowController::Arguments arguments;
  arguments.title = text("OptionalUpdatesHeader");
  arguments.messageBody = text("Installing");
  arguments.successMessage = text("UpdatesComplete");
  arguments.failureMessage = text("InstallFailed");
  arguments.queueProxy = queue;
  arguments.notificationCenter = mParts.banners;
  arguments.unitID = unit;
  auto* progress = new OperationProgressWindowController(mParts.client, arguments, window());
  progress->openFor(this, [this, queue, otherInstalled, allInstalled](int) {
    if (queue->hasFailures()) return;
    mOptionalUpdates.removeIf(
        [&](const OptionalUpdateItemModel& row) { return otherInstalled.contains(identifierOf(row.update())); });
    mLanguagePacks.removeIf(
        [&](const OptionalUpdateItemModel& row) { return allInstalled.contains(identifierOf(row.update())); });
    showRows(mOther, false);
    showRows(mLanguage, true);
    updateOtherSoftwareHeight();
    updateLanguagesHeight();
  });
}
