#include "client/UI/MusicManagement/FailedMediaTransfersWindowController.h"

#include "client/UI/MusicManagement/Library/MediaOperationProxies.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

FailedMediaTransfersWindowController::FailedMediaTransfersWindowController(
    const QList<TransferableMediaItem>& transferables, const QString& deviceModel, QWidget* parent)
    : QDialog(parent), mDeviceModel(deviceModel) {
  PageFrame frame(this, "FailedMediaTransfersWindowController",
                  localizedString(QStringLiteral("FailedTransfersWindowTitle")));
  const auto failed = media_utilities::getAllFailedTransferables(transferables);
  mFailedTransfers = QList<TransferableMediaItem>(failed.begin(), failed.end());
  mDeviceCapacityReached = checkFailedTransfersForCapacityError();
  setFixedSize(520, 340);
  frame.margins(margin_set::kAlert);
  mErrorHeaderTextField = frame.title(QString(), "errorHeaderTextField");
  setBoldFont(mErrorHeaderTextField);
  mErrorBodyTextField = new CollapsibleTextField(QString(), this);
  mErrorBodyTextField->setObjectName(QStringLiteral("errorBodyTextField"));
  mErrorBodyTextField->setWordWrap(true);
  mTable = new QTableWidget(0, 1, this);
  mTable->setObjectName(QStringLiteral("failedTransfersTableView"));
  mErrorHeaderTextField->setBuddy(mTable);
  mTable->horizontalHeader()->hide();
  mTable->horizontalHeader()->setStretchLastSection(true);
  mTable->verticalHeader()->hide();
  mTable->verticalHeader()->setDefaultSectionSize(kRowHeight);
  mTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  mTable->setShowGrid(false);
  mTable->setTextElideMode(Qt::ElideMiddle);
  frame.column()->addWidget(mErrorBodyTextField);
  frame.column()->addWidget(mTable, 1);
  mCloseButton =
      frame.addButton(new QPushButton(localizedString(QStringLiteral("CloseButtonText")), this), "closeButton");
  mCloseButton->setDefault(true);
  connect(mCloseButton, &QPushButton::clicked, this, &FailedMediaTransfersWindowController::closeClicked);
  fillTexts();
  reloadTable();
}

void FailedMediaTransfersWindowController::fillTexts() {
  if (mDeviceCapacityReached) {
    mErrorHeaderTextField->setText(localizedString(QStringLiteral("StorageLimitReached")));
    mErrorBodyTextField->setText(fillText(QStringLiteral("FilesCouldNotBeSentToDeviceStorageLimit"), {mDeviceModel}));
  } else {
    mErrorHeaderTextField->setText(localizedString(QStringLiteral("ErrorSendingFiles")));
    mErrorBodyTextField->setText(localizedString(QStringLiteral("FilesCouldNotBeSentToDevice")));
  }
}

QString FailedMediaTransfersWindowController::rowText(const MediaItem& item) {
  return QStringLiteral("%1 - %2 - %3 - %4").arg(item.artist(), item.album(), item.name(), item.filePath());
}

void FailedMediaTransfersWindowController::reloadTable() {
  mTable->setRowCount(int(mFailedTransfers.size()));
  for (int row = 0; row < mFailedTransfers.size(); ++row) {
    const QString line = rowText(mFailedTransfers.at(row).mediaItem());
    auto* cell = new QTableWidgetItem(line);
    cell->setToolTip(line);
    mTable->setItem(row, 0, cell);
    mTable->setRowHeight(row, kRowHeight);
  }
}

void FailedMediaTransfersWindowController::closeClicked() { endDialog(this, 0); }

bool FailedMediaTransfersWindowController::checkFailedTransfersForCapacityError() const {
  for (const auto& item : mFailedTransfers)
    if (item.transferStatus() == TransferableMediaItem::kDeviceFull) return true;
  return false;
}
