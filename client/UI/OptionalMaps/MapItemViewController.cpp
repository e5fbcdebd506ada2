#include "client/UI/OptionalMaps/MapItemViewController.h"

#include "client/UI/OptionalMaps/MapSpaceWindows.h"
#include "client/UI/OptionalMaps/SelectRegionWindowController.h"
#include "client/UI/Util/Observable.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <initializer_list>

namespace {

// The desktop's colour of lists (white in a light palette).
QColor enabledBackgroundColor() { return QGuiApplication::palette().color(QPalette::Base); }

QColor disabledBackgroundColor() { return Colors::sharedInstance().controlBackground; }

QPushButton* infoButtonFor(QWidget* parent) {
  auto* button = new QPushButton(QStringLiteral("i"), parent);
  button->setToolTip(localizedString(QStringLiteral("MapDetails")));
  button->setAccessibleName(localizedString(QStringLiteral("MapDetails")));
  button->setFixedSize(20, 20);
  button->setFlat(true);
  button->hide();
  return button;
}

MyMapsTabType otherTab(MyMapsTabType tab) {
  return tab == MyMapsTabType::internalStorage ? MyMapsTabType::removableStorage : MyMapsTabType::internalStorage;
}

}  // namespace

void MapItemHoverRow::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (onHover) onHover(true);
}

void MapItemHoverRow::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (onHover) onHover(false);
}

MapItemViewController::MapItemViewController(std::shared_ptr<MapItemViewModel> viewModel, CoveragePreviewLoader* loader,
                                             QWidget* parent)
    : QWidget(parent), mViewModel(std::move(viewModel)), mLoader(loader) {
  setObjectName(QStringLiteral("MapItemViewController"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);

  mPrimaryRow = new MapItemHoverRow(this);
  mPrimaryRow->setObjectName(QStringLiteral("primaryRow"));
  auto* primary = new QHBoxLayout(mPrimaryRow);
  primary->setContentsMargins(margin_set::kItemRow);
  mCheckBox = new QCheckBox(mPrimaryRow);
  mCheckBox->setObjectName(QStringLiteral("checkBox"));
  mMapTitle = new QLabel(mPrimaryRow);
  mMapTitle->setObjectName(QStringLiteral("mapTitle"));
  mMapTitle->setTextFormat(Qt::PlainText);  // a name from the service, never markup
  mMapTitle->setBuddy(mCheckBox);
  mInfoButton = infoButtonFor(mPrimaryRow);
  mInfoButton->setObjectName(QStringLiteral("infoButton"));
  mChangeRegionButton = new LinkButton(text("ChangeRegion"), mPrimaryRow);
  mChangeRegionButton->setObjectName(QStringLiteral("changeRegionButton"));
  mViewCoverageButton = new QPushButton(text("View"), mPrimaryRow);
  mViewCoverageButton->setObjectName(QStringLiteral("viewCoverageButton"));
  primary->addWidget(mCheckBox);
  primary->addWidget(mMapTitle, 1);
  primary->addWidget(mInfoButton);
  primary->addWidget(mChangeRegionButton);
  primary->addWidget(mViewCoverageButton);

  mUpdateRow = new MapItemHoverRow(this);
  mUpdateRow->setObjectName(QStringLiteral("updateRow"));
  auto* update = new QHBoxLayout(mUpdateRow);
  constexpr QMargins kUpdateRow{34, 4, 10, 4};
  update->setContentsMargins(kUpdateRow);
  mUpdateCheckBox = new QCheckBox(mUpdateRow);
  mUpdateCheckBox->setObjectName(QStringLiteral("updateCheckBox"));
  mUpdateVersionText = new QLabel(text("UpdateToLatestVersion"), mUpdateRow);
  mUpdateVersionText->setObjectName(QStringLiteral("updateVersionText"));
  mUpdateVersionText->setBuddy(mUpdateCheckBox);
  mUpdateInfoButton = infoButtonFor(mUpdateRow);
  mUpdateInfoButton->setObjectName(QStringLiteral("updateInfoButton"));
  update->addWidget(mUpdateCheckBox);
  update->addWidget(mUpdateVersionText, 1);
  update->addWidget(mUpdateInfoButton);
  layout->addWidget(mPrimaryRow);
  layout->addWidget(mUpdateRow);

  for (QWidget* row : {static_cast<QWidget*>(mPrimaryRow), static_cast<QWidget*>(mUpdateRow)}) {
    row->setAutoFillBackground(true);
    QPalette palette = row->palette();
    palette.setColor(QPalette::Window, enabledBackgroundColor());
    row->setPalette(palette);
  }

  connect(mCheckBox, &QCheckBox::clicked, this, &MapItemViewController::checkBoxPressed);
  connect(mUpdateCheckBox, &QCheckBox::clicked, this, &MapItemViewController::updateCheckBoxPressed);
  connect(mViewCoverageButton, &QPushButton::clicked, this, &MapItemViewController::viewCoveragePressed);
  connect(mChangeRegionButton, &QPushButton::clicked, this, &MapItemViewController::changeRegionPressed);
  mPrimaryRow->onHover = [this](bool entered) { primaryHover(entered); };
  mUpdateRow->onHover = [this](bool entered) { updateHover(entered); };

  // Decided once: a later change of region does not bring the button back or take it away.
  mViewCoverageButton->setHidden(mViewModel->installOption.value().previewUrl().isEmpty());
  bindToViewModel();
  if (!mViewModel->canChangeRegion()) {
    delete mChangeRegionButton;
    mChangeRegionButton = nullptr;
  }
}

void MapItemViewController::bindToViewModel() {
  MapItemViewModel& model = *mViewModel;
  bindOnMain(model.installOption, this, [this] { installOptionChanged(); });
  bindOnMain(model.isUpdate, this, [this] { setUpdateSectionVisibility(!mViewModel->isUpdate.value()); });
  bindOnMain(model.isDisabled, this, [this] { isDisabledChanged(); });
  bindOnMain(model.isChecked, this, [this] {
    mCheckBox->setChecked(mViewModel->isChecked.value());
    updateRowChanged();
  });
  bindOnMain(model.isUpdateChecked, this, [this] { mUpdateCheckBox->setChecked(mViewModel->isUpdateChecked.value()); });
  bindOnMain(model.isUpdateCheckBoxDisabled, this, [this] { updateRowChanged(); });
}

void MapItemViewController::installOptionChanged() {
  mMapTitle->setText(mViewModel->installOption.value().displayName());
  // Every map's row has them: a screen reader reads which map each acts on.
  for (QAbstractButton* button :
       std::initializer_list<QAbstractButton*>{mInfoButton, mChangeRegionButton, mViewCoverageButton}) {
    if (!button) continue;  // a map whose region cannot change has no such button
    const QString title = button == mInfoButton ? text("MapDetails") : button->text();
    button->setAccessibleName(actionOn(title, mMapTitle->text()));
  }
}

void MapItemViewController::isDisabledChanged() {
  const bool disabled = mViewModel->isDisabled.value();
  mCheckBox->setEnabled(!disabled);
  setInfoButtonVisibility(disabled);
  QPalette palette = mPrimaryRow->palette();
  palette.setColor(QPalette::Window, disabled ? disabledBackgroundColor() : enabledBackgroundColor());
  mPrimaryRow->setPalette(palette);
}

void MapItemViewController::setInfoButtonVisibility(bool visible) {
  mInfoButton->setVisible(visible);
  if (visible && !mViewModel->toolTip().isEmpty()) mInfoButton->setToolTip(localizedString(mViewModel->toolTip()));
}

void MapItemViewController::updateRowChanged() {
  const bool disabled = mViewModel->isUpdateCheckBoxDisabled.value();
  mUpdateCheckBox->setEnabled(!disabled);
  mUpdateInfoButton->setVisible(disabled);
  if (disabled && !mViewModel->toolTip().isEmpty())
    mUpdateInfoButton->setToolTip(localizedString(mViewModel->toolTip()));
  QPalette palette = mUpdateRow->palette();
  palette.setColor(QPalette::Window, disabled ? disabledBackgroundColor() : enabledBackgroundColor());
  mUpdateRow->setPalette(palette);
}

void MapItemViewController::setUpdateSectionVisibility(bool isHidden) { mUpdateRow->setHidden(isHidden); }

// The model works out the new choice; the binding sets the check box back to it.
void MapItemViewController::checkBoxPressed() {
  mCheckBox->setChecked(mViewModel->isChecked.value());
  mViewModel->selectionChanged();
}

void MapItemViewController::updateCheckBoxPressed() {
  mUpdateCheckBox->setChecked(mViewModel->isUpdateChecked.value());
  mViewModel->updateCheckSelectionChanged();
}

void MapItemViewController::viewCoveragePressed() {
  DialogRunner::shared().open(
      new MapCoverageWindowController(mViewModel->installOption.value().previewUrl(), mLoader, this->window()), this);
}

void MapItemViewController::changeRegionPressed() {
  if (!mViewModel->isCheckedForTab(otherTab(mViewModel->currentTab()))) return chooseRegion();
  mViewModel->moveToOtherTabModal(this, [this](bool move) {
    if (move) chooseRegion();
  });
}

void MapItemViewController::chooseRegion() {
  auto* chooser =
      new SelectRegionWindowController(mViewModel, mViewModel->installOption.value(), mViewModel->deviceSpaceManager(),
                                       mViewModel->notificationCenter(), mViewModel->currentTab(), mLoader, window());
  DialogRunner::shared().open(chooser, this, [this, chooser](int code) {
    if (code == 1) mViewModel->regionChanged(chooser->selectedRegion(), chooser->getMapAction());
  });
}

void MapItemViewController::primaryHover(bool entered) {
  if (entered && mViewModel->isDisabled.value()) return;
  mViewModel->primaryHoverChanged(entered);
}

void MapItemViewController::updateHover(bool entered) {
  if (entered && mViewModel->isUpdateCheckBoxDisabled.value()) return;
  mViewModel->updateHoverChanged(entered);
}
