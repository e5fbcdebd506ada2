#pragma once
// One row of the sound library and of the select-sound sheet: the sound's name, the maker's
// mark for a built-in sound, the colour of the slot it is in, a play button and, for an editable
// custom sound, a delete button with its "Deleted" state and undo, and a context menu to rename
// or remove it. A fresh import carries the "Imported" mark for 2 seconds.

#include "client/UI/Wessel/SoundItem.h"

#include <QColor>
#include <QWidget>
#include <optional>

class QLabel;
class QMenu;
class QAction;
class QToolButton;
class QPushButton;
class QMouseEvent;

inline constexpr double kSoundLibraryItemRowHeight = 44.0;

class SoundLibraryItemDelegate {
 public:
  virtual ~SoundLibraryItemDelegate() = default;
  virtual void playButtonClickedForSoundItem(const SoundItemPtr& item) = 0;
  virtual void editNameClickedForSoundItem(const SoundItemPtr&) {}
};

class SoundLibraryItemViewController : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool newImport READ newImport WRITE setNewImport NOTIFY newImportChanged)

 public:
  SoundLibraryItemViewController(SoundItemPtr item, std::optional<QColor> slotColor, bool editable, bool asNewImport,
                                 QWidget* parent = nullptr);
  SoundLibraryItemViewController(SoundItemPtr item, bool asNewImport, QWidget* parent = nullptr)
      : SoundLibraryItemViewController(std::move(item), std::nullopt, true, asNewImport, parent) {}
  // Not editable rows (the select-sound sheet), with or without a slot colour.
  static SoundLibraryItemViewController* withEditable(SoundItemPtr item, bool editable, QWidget* parent = nullptr);
  static SoundLibraryItemViewController* withSlotColor(SoundItemPtr item, const QColor& slotColor, bool editable,
                                                       QWidget* parent = nullptr);

  const SoundItemPtr& soundItem() const { return mItem; }
  const std::optional<QColor>& slotColor() const { return mSlotColor; }
  bool editable() const { return mEditable; }
  bool newImport() const { return mNewImport; }
  void setNewImport(bool newImport);
  void setDelegate(SoundLibraryItemDelegate* delegate) { mDelegate = delegate; }
  bool isSelected() const { return mSelected; }
  void setSelected(bool selected);

  // The actions of the row's controls.
  void playButtonClicked();
  void editNameClicked();
  void deleteButtonClicked();
  void undoButtonClick();

  QLabel* soundNameTextField() const { return mName; }
  QLabel* dodozeLogoImage() const { return mLogo; }
  QToolButton* playButton() const { return mPlayButton; }
  QToolButton* deleteButton() const { return mDeleteButton; }
  QLabel* deletedTextField() const { return mDeletedLabel; }
  QPushButton* undoButton() const { return mUndoButton; }
  QWidget* slotColorView() const { return mSlotColorView; }
  QLabel* importStatus() const { return mImportStatus; }
  // None for rows without a context menu.
  QMenu* contextMenu() const { return mContextMenu; }
  QAction* editNameMenuItem() const { return mEditNameItem; }
  QAction* removeMenuItem() const { return mRemoveItem; }

 signals:
  void newImportChanged(bool newImport);
  // The row was clicked outside its buttons (the select-sound sheet selects it).
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void showState();

  SoundItemPtr mItem;
  std::optional<QColor> mSlotColor;
  bool mEditable = false;
  bool mNewImport = false;
  bool mSelected = false;
  SoundLibraryItemDelegate* mDelegate = nullptr;
  QLabel* mName = nullptr;
  QLabel* mLogo = nullptr;
  QToolButton* mPlayButton = nullptr;
  QToolButton* mDeleteButton = nullptr;
  QLabel* mDeletedLabel = nullptr;
  QPushButton* mUndoButton = nullptr;
  QWidget* mSlotColorView = nullptr;
  QLabel* mImportStatus = nullptr;
  QMenu* mContextMenu = nullptr;
  QAction* mEditNameItem = nullptr;
  QAction* mRemoveItem = nullptr;
};
