#include "client/UI/Hub/DeleteDeviceWarningWindowController.h"

#include "client/Util/WidgetHelpers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DeleteDeviceWarningWindowController::DeleteDeviceWarningWindowController(bool showBackups, bool hasKinexaProfile,
                                                                         QWidget* parent)
    : QDialog(parent), mShowBackups(showBackups && !hasKinexaProfile) {
  setObjectName(QStringLiteral("DeleteDeviceWarningWindowController"));
  setWindowTitle(localizedString(QStringLiteral("RemoveFromOstrel")));
  // The sheet does not hold up quitting the program.
  setAttribute(Qt::WA_QuitOnClose, false);
  mBodyKey = hasKinexaProfile ? QStringLiteral("RemoveDeviceFromListBody")
             : mShowBackups   ? QStringLiteral("RemoveDeviceAndBackupsBody")
                              : QStringLiteral("RemoveDeviceBody");

  auto* layout = new QVBoxLayout(this);
  mHeader = new QLabel(localizedString(QStringLiteral("RemoveFromOstrel")), this);
  mHeader->setObjectName(QStringLiteral("header"));
  QFont font = mHeader->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.2);
  mHeader->setFont(font);
  mBody = new QLabel(localizedString(mBodyKey), this);
  mBody->setObjectName(QStringLiteral("body"));
  mBody->setWordWrap(true);
  mBackupCheckbox = new QCheckBox(localizedString(QStringLiteral("DeleteBackups")), this);
  mBackupCheckbox->setObjectName(QStringLiteral("backupCheckbox"));
  mBackupCheckbox->setChecked(false);
  mBackupCheckbox->setVisible(mShowBackups);
  connect(mBackupCheckbox, &QCheckBox::toggled, this, [this](bool checked) { mRemoveBackups = checked; });
  mCancelButton = new QPushButton(localizedString(QStringLiteral("Cancel")), this);
  mCancelButton->setObjectName(QStringLiteral("cancelButton"));
  mRemoveButton = new QPushButton(localizedString(QStringLiteral("Remove")), this);
  mRemoveButton->setObjectName(QStringLiteral("removeButton"));
  mRemoveButton->setDefault(true);
  connect(mCancelButton, &QPushButton::clicked, this, &DeleteDeviceWarningWindowController::cancelPressed);
  connect(mRemoveButton, &QPushButton::clicked, this, &DeleteDeviceWarningWindowController::removePressed);

  layout->addWidget(mHeader);
  layout->addWidget(mBody);
  layout->addWidget(mBackupCheckbox);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(mCancelButton);
  buttons->addWidget(mRemoveButton);
  layout->addLayout(buttons);
  setMinimumWidth(420);
}

void DeleteDeviceWarningWindowController::cancelPressed() { endDialog(this, 0); }
void DeleteDeviceWarningWindowController::removePressed() { endDialog(this, 1); }
