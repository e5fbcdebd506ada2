#pragma once
// The sheet in which the user gives a custom sound another name. The name entry trims the name
// and checks its length; the sheet ends with 1 and the name in modifiedFileName(), or with 0 on
// Cancel. A refused name keeps the sheet open with the entry's error shown.

#include "client/UI/Widgets/NameEntry/NameEntryWidget.h"

#include <QDialog>

class QLabel;
class QPushButton;

class EditNameWindowController : public QDialog, private NameEntryDelegate {
  Q_OBJECT

 public:
  static constexpr int kCancelled = 0;
  static constexpr int kNameEntered = 1;

  explicit EditNameWindowController(const QString& fileName, QWidget* parent = nullptr);
  ~EditNameWindowController() override;

  const QString& fileName() const { return mFileName; }
  const QString& modifiedFileName() const { return mModifiedFileName; }
  AudioNameEntryWidget* audioNameEntryWidget() const { return mWidget; }
  QLabel* titleLabel() const { return mTitleLabel; }
  QPushButton* saveButton() const { return mSaveButton; }
  QPushButton* cancelButton() const { return mCancelButton; }

  void saveClicked();
  void cancelClicked();
  void closeWindowWithReturnCode(int code);

 private:
  void nameEnteredSuccessfully(BaseNameEntryWidget* widget, const QString& name) override;
  void nameEnteredError(BaseNameEntryWidget* widget, const QString& name, const std::optional<Error>& error) override;

  QString mFileName;
  QString mModifiedFileName;
  AudioNameEntryWidget* mWidget = nullptr;
  QLabel* mTitleLabel = nullptr;
  QWidget* mNameFieldContainer = nullptr;
  QPushButton* mSaveButton = nullptr;
  QPushButton* mCancelButton = nullptr;
};
