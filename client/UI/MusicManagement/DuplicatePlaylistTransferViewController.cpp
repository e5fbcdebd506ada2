#include "client/UI/MusicManagement/DuplicatePlaylistTransferViewController.h"

#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

DuplicatePlaylistTransferViewController::DuplicatePlaylistTransferViewController(const QStringList& duplicatePlaylists,
                                                                                 QWidget* parent)
    : QWidget(parent), mDuplicatePlaylists(duplicatePlaylists) {
  setObjectName(QStringLiteral("DuplicatePlaylistTransferViewController"));
  setWindowTitle(localizedString(QStringLiteral("DuplicatePlaylistErrorHeader")));
  setFixedSize(420, 300);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kAlert);
  mTitleLabel = new QLabel(localizedString(QStringLiteral("DuplicatePlaylistErrorHeader")), this);
  mTitleLabel->setObjectName(QStringLiteral("titleLabel"));
  setBoldFont(mTitleLabel);
  mMessageLabel = new QLabel(localizedString(QStringLiteral("DuplicatePlaylistErrorMessage")), this);
  mMessageLabel->setObjectName(QStringLiteral("messageLabel"));
  mMessageLabel->setWordWrap(true);
  mTable = new QTableWidget(int(mDuplicatePlaylists.size()), 1, this);
  mTable->setObjectName(QStringLiteral("dupePlaylistTableView"));
  mTitleLabel->setBuddy(mTable);
  mTable->horizontalHeader()->hide();
  mTable->horizontalHeader()->setStretchLastSection(true);
  mTable->verticalHeader()->hide();
  mTable->verticalHeader()->setDefaultSectionSize(kRowHeight);
  mTable->setSelectionMode(QAbstractItemView::NoSelection);
  mTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  mTable->setShowGrid(false);
  mTable->setFocusPolicy(Qt::NoFocus);
  for (int row = 0; row < mDuplicatePlaylists.size(); ++row) {
    auto* cell = new QTableWidgetItem(mDuplicatePlaylists.at(row));
    // A line cut off by the column shows whole under the pointer.
    cell->setToolTip(mDuplicatePlaylists.at(row));
    cell->setFlags(Qt::ItemIsEnabled);
    mTable->setItem(row, 0, cell);
    mTable->setRowHeight(row, kRowHeight);
  }
  mOkButton = new QPushButton(localizedString(QStringLiteral("OkButton")), this);
  mOkButton->setObjectName(QStringLiteral("okButton"));
  mOkButton->setDefault(true);
  mReadMoreButton = new QPushButton(localizedString(QStringLiteral("ReadMore")), this);
  mReadMoreButton->setObjectName(QStringLiteral("readMoreButton"));
  layout->addWidget(mTitleLabel);
  layout->addWidget(mMessageLabel);
  layout->addWidget(mTable, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(mReadMoreButton);
  buttons->addStretch(1);
  buttons->addWidget(mOkButton);
  layout->addLayout(buttons);
  connect(mOkButton, &QPushButton::clicked, this, &DuplicatePlaylistTransferViewController::okButtonClicked);
  connect(mReadMoreButton, &QPushButton::clicked, this,
          &DuplicatePlaylistTransferViewController::readMoreButtonClicked);
}

void DuplicatePlaylistTransferViewController::okButtonClicked() { endDialog(this, kOk); }

void DuplicatePlaylistTransferViewController::readMoreButtonClicked() { endDialog(this, kReadMore); }
