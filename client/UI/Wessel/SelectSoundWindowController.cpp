#include "client/UI/Wessel/SelectSoundWindowController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/KeyboardList.h"
#include "client/Util/Colors.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/operation/OperationTypes.h"
#include "core/updates/UpdateGroup.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr double kDimmedAlpha = 0.2;

QList<FirmwareUpdate> soundFilesOf(const std::optional<UpdateGroup>& group) {
  return group ? group->soundFiles().values() : QList<FirmwareUpdate>();
}

}  // namespace

SelectSoundWindowController::SelectSoundWindowController(HuntingAudioFile currentSound, QWidget* parent)
    : SelectSoundWindowController(std::move(currentSound), ServiceClient::shared(), CustomSoundList(),
                                  ActiveItem::sharedInstance().device(), parent) {}

SelectSoundWindowController::SelectSoundWindowController(HuntingAudioFile currentSound, ServiceClient& ipcClient,
                                                         CustomSoundList list,
                                                         std::shared_ptr<const ClientDevice> device, QWidget* parent)
    : QDialog(parent),
      mCurrentSound(std::move(currentSound)),
      mIpcClient(ipcClient),
      mListening(mIpcClient, std::make_shared<PageListener>(this)),
      mList(std::move(list)),
      mDevice(std::move(device)),
      mPreview(new SoundPreview(this)) {
  setObjectName(QStringLiteral("SelectSoundWindowController"));
  setWindowTitle(localizedString(QStringLiteral("SelectASound")));
  resize(480, 460);
  auto* layout = new QVBoxLayout(this);
  mPageTitle = new QLabel(text("SelectASound"), this);
  mPageTitle->setTextFormat(Qt::PlainText);
  setBoldFont(mPageTitle);
  layout->addWidget(mPageTitle);
  mScrollView = new QScrollArea(this);
  mScrollView->setWidgetResizable(true);
  auto* table = new QWidget(mScrollView);
  auto* rows = new QVBoxLayout(table);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(1);
  mScrollView->setWidget(table);
  layout->addWidget(mScrollView, 1);
  auto* buttons = new QHBoxLayout;
  mSavingLabel = new QLabel(text("SavingSoundChanges"), this);
  mSavingLabel->setTextFormat(Qt::PlainText);
  buttons->addWidget(mSavingLabel);
  buttons->addStretch();
  const CancelSaveButtons sheetButtons = addCancelSaveButtons(this, buttons);
  mCancelButton = sheetButtons.cancel;
  mSaveButton = sheetButtons.save;
  layout->addLayout(buttons);
  connect(mSaveButton, &QPushButton::clicked, this, &SelectSoundWindowController::saveButtonPressed);
  connect(mCancelButton, &QPushButton::clicked, this, &SelectSoundWindowController::cancelButtonPressed);
  connect(this, &SelectSoundWindowController::savingChanged, this, [this](bool saving) {
    mSavingLabel->setVisible(saving);
    // A write under way can still succeed: the sheet does not end before it does.
    mCancelButton->setEnabled(!saving);
    // Saving needs a sound chosen: without one there is nothing to write.
    mSaveButton->setEnabled(!saving && mSelectedRow);
  });

  IPCServiceProtocol* service = mIpcClient.service();
  if (service && mDevice) mUpdateGroup = service->updatesForDevice(mDevice->unitID());
  createSoundViewControllers();
  for (SoundLibraryItemViewController* row : std::as_const(mSoundLibraryItems)) rows->addWidget(row);
  rows->addStretch();
  // The list is worked by keys as a list is (one Tab stop, the arrow keys choose); the scroll
  // area around it is no stop of its own. Cancel and Save come after it.
  mScrollView->setFocusPolicy(Qt::NoFocus);
  table->setAccessibleName(mPageTitle->text());
  const QList<QWidget*> listRows(mSoundLibraryItems.cbegin(), mSoundLibraryItems.cend());
  QWidget* lastOfList = keyboard_list::install(table, listRows, [this](int row) { selectRow(row); });
  if (lastOfList) QWidget::setTabOrder(lastOfList, mCancelButton);
  QWidget::setTabOrder(mCancelButton, mSaveButton);
  resetWindowController();
}

SelectSoundWindowController::~SelectSoundWindowController() { stopListening(); }

QColor SelectSoundWindowController::colorForSlot(qint32 slotNumber) {
  const Colors& colors = Colors::sharedInstance();
  switch (slotNumber) {
    case 1: return colors.buttonBlue;
    case 2: return colors.deviceBlack;
    case 3: return colors.red;
    default: return colors.deviceWhite;
  }
}

SoundItems SelectSoundWindowController::createSoundItems() const {
  SoundItems items = SoundItem::builtIns(soundFilesOf(mUpdateGroup));
  items << mList.readExisting();
  std::stable_sort(items.begin(), items.end(), [](const SoundItemPtr& a, const SoundItemPtr& b) {
    return a->friendlyName().toLower() < b->friendlyName().toLower();
  });
  return items;
}

void SelectSoundWindowController::createSoundViewControllers() {
  QWidget* table = mScrollView->widget();
  for (const SoundItemPtr& item : createSoundItems()) {
    SoundLibraryItemViewController* row = item->identifier() == mCurrentSound.identifier()
                                              ? SoundLibraryItemViewController::withSlotColor(
                                                    item, colorForSlot(mCurrentSound.slotNumber()), false, table)
                                              : SoundLibraryItemViewController::withEditable(item, false, table);
    row->setDelegate(this);
    const int index = int(mSoundLibraryItems.size());
    connect(row, &SoundLibraryItemViewController::clicked, this, [this, index] { selectRow(index); });
    mSoundLibraryItems << row;
  }
}

void SelectSoundWindowController::resetWindowController() {
  mUpdatedAudioFile.reset();
  if (mSelectedRow) mSelectedRow->setSelected(false);
  if (mSelectedRow) keyboard_list::setSelected(mSelectedRow, false);
  mSelectedRow = nullptr;
  mWrite.reset();
  mSaving = true;  // so that the state below is shown
  setSaving(false);
  mScrollView->setGraphicsEffect(nullptr);
  mScrollView->setEnabled(true);
}

void SelectSoundWindowController::setSaving(bool saving) {
  if (mSaving == saving) return;
  mSaving = saving;
  emit savingChanged(saving);
}

QWidget* SelectSoundWindowController::viewForRow(int row) const {
  return row >= 0 && row < mSoundLibraryItems.size() ? mSoundLibraryItems.at(row) : nullptr;
}

double SelectSoundWindowController::heightOfRow(int row) const {
  return row >= 0 && row < mSoundLibraryItems.size() ? kSoundLibraryItemRowHeight : 1.0;
}

void SelectSoundWindowController::selectRow(int row) {
  if (row < 0 || row >= mSoundLibraryItems.size() || mSaving) return;
  if (mSelectedRow) {
    mSelectedRow->setSelected(false);
    keyboard_list::setSelected(mSelectedRow, false);
  }
  mSelectedRow = mSoundLibraryItems.at(row);
  mSelectedRow->setSelected(true);
  keyboard_list::setSelected(mSelectedRow, true);
  mSaveButton->setEnabled(true);
}

void SelectSoundWindowController::playButtonClickedForSoundItem(const SoundItemPtr& item) {
  if (item) mPreview->play(*item);
}

void SelectSoundWindowController::saveButtonPressed() {
  if (mSaving || !mSelectedRow) return;
  mSaveStartTime = UIConstants::now();
  setSaving(true);
  mScrollView->setEnabled(false);
  auto* dimmed = new QGraphicsOpacityEffect(mScrollView);
  dimmed->setOpacity(kDimmedAlpha);
  mScrollView->setGraphicsEffect(dimmed);
  if (!mSelectedRow || !mDevice) return closeWithResult(kFailed);
  const SoundItemPtr sound = mSelectedRow->soundItem();
  DLOG_INFO("SelectSoundWindowController - saving: {}", sound->friendlyName());
  const QList<FirmwareUpdate> software = soundFilesOf(mUpdateGroup);
  std::optional<WriteHuntingAudioRequest> request;
  if (sound->isCustom()) {
    request = WriteHuntingAudioRequest::withSourcePath(sound->identifier(), sound->friendlyName(), sound->filePath(),
                                                       mCurrentSound.slotNumber(), software, mDevice->unitID());
  } else {
    const auto download = std::find_if(software.cbegin(), software.cend(), [&](const FirmwareUpdate& file) {
      return file.updateKey().partNumber() == sound->identifier();
    });
    if (download == software.cend()) return closeWithResult(kFailed);
    request = WriteHuntingAudioRequest::withDownload(sound->identifier(), sound->friendlyName(), *download,
                                                     mCurrentSound.slotNumber(), software, mDevice->unitID());
  }
  mListening.start();
  IPCServiceProtocol* service = mIpcClient.service();
  mWrite.start([&]() -> std::optional<OperationToken> {
    return service ? service->startWriteHuntingAudio(*request) : std::nullopt;
  });
  // Without a token the service knows no such device and no completion will come.
  if (!mWrite.token()) {
    stopListening();
    return closeWithResult(kFailed);
  }
  if (const std::optional<DeviceOpProgress> early = mWrite.takeEarlyCompletion()) writeCompleted(*early);
}

void SelectSoundWindowController::cancelButtonPressed() {
  if (mSaving) return;
  DLOG_INFO("SelectSoundWindowController - canceled");
  closeWithResult(kCancelled);
}

// Escape and the window's close button answer as Cancel does: the dialog's own answer (0) is the
// code of a sound written.
void SelectSoundWindowController::reject() { cancelButtonPressed(); }

void SelectSoundWindowController::stopListening() { mListening.stop(); }

void SelectSoundWindowController::updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) {
  if (!mDevice || unitID != mDevice->unitID() || !mWrite.isCompletion(progress)) return;
  writeCompleted(progress);
}

void SelectSoundWindowController::writeCompleted(const DeviceOpProgress& progress) {
  stopListening();
  if (progress.phase() != kPhaseFailed && progress.phase() != kPhaseCanceled) {
    if (const auto* response = progress.info().responseAs<WriteHuntingAudioResponse>()) {
      mUpdatedAudioFile = response->audioFile();
      return closeWithResult(kWritten);
    }
    return closeWithResult(kFailed);
  }
  if (progress.info().error) {
    const Error& error = *progress.info().error;
    if (error.domain() == QLatin1String(kVastelErrorDomain) && error.code() == kVastelDeviceSpaceError)
      return closeWithResult(kDoesNotFit);
  }
  closeWithResult(kFailed);
}

void SelectSoundWindowController::closeWithResult(int code) {
  if (!mSaving) return endDialog(this, code);
  QPointer<SelectSoundWindowController> self(this);
  QTimer::singleShot(UIConstants::dispatchDelayShort(mSaveStartTime), this, [self, code] {
    if (self) endDialog(self, code);
  });
}
