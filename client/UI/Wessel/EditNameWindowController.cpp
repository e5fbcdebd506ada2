#include "client/UI/Wessel/EditNameWindowController.h"

#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

EditNameWindowController::EditNameWindowController(const QString& fileName, QWidget* parent)
    : QDialog(parent), mFileName(fileName), mModifiedFileName(fileName) {
  setObjectName(QStringLiteral("EditNameWindowController"));
  setWindowTitle(localizedString(QStringLiteral("EditName")));
  mNameFieldContainer = new QWidget(this);
  auto* container = new QVBoxLayout(mNameFieldContainer);
  container->setContentsMargins(0, 0, 0, 0);
  mWidget = new AudioNameEntryWidget(this, fileName, mNameFieldContainer);
  setAndPinSubview(mNameFieldContainer, mWidget);
  const NameEntrySheetParts parts =
      layOutNameEntrySheet(this, localizedString(QStringLiteral("EditName")), mNameFieldContainer);
  resize(440, 150);
  mTitleLabel = parts.title;
  mCancelButton = parts.cancel;
  mSaveButton = parts.save;
  connect(mSaveButton, &QPushButton::clicked, this, &EditNameWindowController::saveClicked);
  connect(mCancelButton, &QPushButton::clicked, this, &EditNameWindowController::cancelClicked);
}

EditNameWindowController::~EditNameWindowController() { mWidget->setDelegate(nullptr); }

void EditNameWindowController::saveClicked() { mWidget->saveName(); }

void EditNameWindowController::cancelClicked() { closeWindowWithReturnCode(kCancelled); }

void EditNameWindowController::closeWindowWithReturnCode(int code) {
  // A pending edit of the field ends before the sheet does.
  if (QWidget* focused = focusWidget()) focused->clearFocus();
  endDialog(this, code);
}

void EditNameWindowController::nameEnteredSuccessfully(BaseNameEntryWidget*, const QString& name) {
  mModifiedFileName = name;
  closeWindowWithReturnCode(kNameEntered);
}

void EditNameWindowController::nameEnteredError(BaseNameEntryWidget*, const QString&,
                                                const std::optional<Error>& error) {
  DLOG_ERROR("Saving audio name failure: {}", error ? error->localizedDescription() : QStringLiteral("(none)"));
}
