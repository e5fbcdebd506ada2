#include "client/UI/Wessel/SoundLibraryItemViewController.h"

#include "client/UI/Shared/StoreImages.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/Util/Colors.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr double kImportedMarkSeconds = 2.0;

void setColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

QToolButton* iconButton(const char* imageName, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  const QPixmap image = ostrel_images::image(QLatin1String(imageName));
  button->setIcon(image);
  button->setIconSize(image.deviceIndependentSize().toSize());
  return button;
}

}  // namespace

SoundLibraryItemViewController::SoundLibraryItemViewController(SoundItemPtr item, std::optional<QColor> slotColor,
                                                               bool editable, bool asNewImport, QWidget* parent)
    : QWidget(parent), mItem(std::move(item)), mSlotColor(std::move(slotColor)), mEditable(editable) {
  setObjectName(QStringLiteral("SoundLibraryItemViewController"));
  registerStoreImages();
  setAutoFillBackground(true);
  setFixedHeight(int(kSoundLibraryItemRowHeight));
  setColour(this, QPalette::Window, Colors::sharedInstance().background);

  auto* row = new QHBoxLayout(this);
  constexpr QMargins kRowEnd{0, 0, 8, 0};
  row->setContentsMargins(kRowEnd);
  row->setSpacing(8);
  mSlotColorView = new QWidget(this);
  mSlotColorView->setFixedWidth(6);
  // The colour bar keeps its place in every row, so that the names line up.
  mSlotColorView->setAutoFillBackground(false);
  row->addWidget(mSlotColorView);
  row->addSpacing(4);
  mLogo = new QLabel(this);
  mLogo->setFixedSize(24, 24);
  // The maker's mark of a built-in sound; an empty place of the same size for a custom one.
  if (!mItem->isCustom())
    mLogo->setPixmap(ostrel_images::image(QStringLiteral("Ostrel_Icon_Dodoze_Triangle"), QSize(22, 22)));
  row->addWidget(mLogo);
  mName = new QLabel(mItem->friendlyName(), this);
  mName->setTextFormat(Qt::PlainText);
  mName->setMinimumWidth(80);
  setAccessibleName(mItem->friendlyName());
  mName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(mName, 1);
  mImportStatus = new QLabel(this);
  mImportStatus->setTextFormat(Qt::PlainText);
  setColour(mImportStatus, QPalette::WindowText, Colors::sharedInstance().green);
  row->addWidget(mImportStatus);
  mDeletedLabel = new QLabel(this);
  mDeletedLabel->setTextFormat(Qt::PlainText);
  setColour(mDeletedLabel, QPalette::WindowText, Colors::sharedInstance().darkGrey);
  row->addWidget(mDeletedLabel);
  mUndoButton = new QPushButton(this);
  row->addWidget(mUndoButton);
  mPlayButton = iconButton("Ostrel_Icon_Preview", this);
  mPlayButton->setToolTip(localizedString(QStringLiteral("PlaySound")));
  // Each row has one: a screen reader reads which sound it plays.
  mPlayButton->setAccessibleName(actionOn(mPlayButton->toolTip(), mItem->friendlyName()));
  row->addWidget(mPlayButton);
  mDeleteButton = iconButton("Ostrel_Icon_Remove_Normal", this);
  mDeleteButton->setToolTip(text("RemoveFromLibrary"));
  mDeleteButton->setAccessibleName(actionOn(mDeleteButton->toolTip(), mItem->friendlyName()));
  // Rows without a delete button keep its place, so that the play buttons line up.
  QSizePolicy keepPlace = mDeleteButton->sizePolicy();
  keepPlace.setRetainSizeWhenHidden(mEditable);
  mDeleteButton->setSizePolicy(keepPlace);
  row->addWidget(mDeleteButton);

  const bool offersEditing = mItem->isCustom() && mEditable;
  if (offersEditing) {
    mDeletedLabel->setText(text("Deleted"));
    mUndoButton->setText(text("Undo"));
    mContextMenu = new QMenu(this);
    mEditNameItem = mContextMenu->addAction(text("EditName"));
    mRemoveItem = mContextMenu->addAction(text("RemoveFromLibrary"));
    connect(mEditNameItem, &QAction::triggered, this, &SoundLibraryItemViewController::editNameClicked);
    connect(mRemoveItem, &QAction::triggered, this, &SoundLibraryItemViewController::deleteButtonClicked);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { mContextMenu->popup(mapToGlobal(at)); });
  }
  if (mSlotColor) {
    setColour(mSlotColorView, QPalette::Window, *mSlotColor);
    mSlotColorView->setAutoFillBackground(true);
  }
  connect(mPlayButton, &QToolButton::clicked, this, &SoundLibraryItemViewController::playButtonClicked);
  connect(mDeleteButton, &QToolButton::clicked, this, &SoundLibraryItemViewController::deleteButtonClicked);
  connect(mUndoButton, &QPushButton::clicked, this, &SoundLibraryItemViewController::undoButtonClick);
  connect(mItem.get(), &SoundItem::flaggedForDeleteChanged, this, [this] { showState(); });

  mNewImport = asNewImport;
  if (mNewImport) {
    mImportStatus->setText(text("Imported"));
    QPointer<SoundLibraryItemViewController> self(this);
    QTimer::singleShot(UIConstants::scaledMilliseconds(kImportedMarkSeconds), this, [self] {
      if (self) self->setNewImport(false);
    });
  }
  showState();
}

SoundLibraryItemViewController* SoundLibraryItemViewController::withEditable(SoundItemPtr item, bool editable,
                                                                             QWidget* parent) {
  return new SoundLibraryItemViewController(std::move(item), std::nullopt, editable, false, parent);
}

SoundLibraryItemViewController* SoundLibraryItemViewController::withSlotColor(SoundItemPtr item,
                                                                              const QColor& slotColor, bool editable,
                                                                              QWidget* parent) {
  return new SoundLibraryItemViewController(std::move(item), slotColor, editable, false, parent);
}

void SoundLibraryItemViewController::showState() {
  const bool offersEditing = mItem->isCustom() && mEditable;
  const bool deleted = offersEditing && mItem->isFlaggedForDelete();
  mImportStatus->setVisible(mNewImport && !deleted);
  mDeletedLabel->setVisible(deleted);
  mUndoButton->setVisible(deleted);
  mDeleteButton->setVisible(offersEditing && !deleted);
  mPlayButton->setVisible(!deleted);
  mName->setEnabled(!deleted);
}

void SoundLibraryItemViewController::setNewImport(bool newImport) {
  if (mNewImport == newImport) return;
  mNewImport = newImport;
  showState();
  emit newImportChanged(newImport);
}

void SoundLibraryItemViewController::setSelected(bool selected) {
  mSelected = selected;
  const Colors& colors = Colors::sharedInstance();
  setColour(this, QPalette::Window, selected ? colors.customMediumGrey : colors.background);
}

void SoundLibraryItemViewController::playButtonClicked() {
  if (mDelegate) mDelegate->playButtonClickedForSoundItem(mItem);
}

void SoundLibraryItemViewController::editNameClicked() {
  if (mDelegate) mDelegate->editNameClickedForSoundItem(mItem);
}

void SoundLibraryItemViewController::deleteButtonClicked() { mItem->setIsFlaggedForDelete(true); }

void SoundLibraryItemViewController::undoButtonClick() { mItem->setIsFlaggedForDelete(false); }

void SoundLibraryItemViewController::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit clicked();
  QWidget::mousePressEvent(event);
}
