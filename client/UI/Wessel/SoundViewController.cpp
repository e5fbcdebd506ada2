#include "client/UI/Wessel/SoundViewController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/Doors/WesselDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/StoreImages.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Wessel/SelectSoundWindowController.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/SoundPlayer.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/operation/OperationTypes.h"
#include "core/updates/UpdateGroup.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kBannerTypeSound = 3;

QList<FirmwareUpdate> soundFilesOf(const UpdateGroup& group) { return group.soundFiles().values(); }

}  // namespace

SoundViewController::SoundViewController(NavigationController* navController, BannerBar* notificationCenter,
                                         QWidget* parent)
    : SoundViewController(ServiceClient::shared(), navController, notificationCenter,
                          ActiveItem::sharedInstance().device(), CustomSoundList(),
                          &SoundLibraryViewController::runOpenPanel, parent) {}

SoundViewController::SoundViewController(ServiceClient& ipcClient, NavigationController* navController,
                                         BannerBar* notificationCenter, std::shared_ptr<const ClientDevice> device,
                                         CustomSoundList list, SoundLibraryViewController::OpenPanel openPanel,
                                         QWidget* parent)
    : QWidget(parent),
      mIpcClient(ipcClient),
      mListening(mIpcClient, std::make_shared<PageListener>(this)),
      mNavController(navController),
      mNotificationCenter(notificationCenter),
      mDevice(std::move(device)),
      mList(std::move(list)),
      mOpenPanel(std::move(openPanel)) {
  setObjectName(QString::fromLatin1(kName));
  registerStoreImages();
  auto* layout = new QVBoxLayout(this);
  constexpr QMargins kPageColumn{32, 20, 32, 20};
  layout->setContentsMargins(kPageColumn);
  layout->setSpacing(14);
  auto* header = new QHBoxLayout;
  mPageTitle = new QLabel(text("SoundsTitle"), this);
  mPageTitle->setTextFormat(Qt::PlainText);
  QFont font = mPageTitle->font();
  font.setPointSizeF(font.pointSizeF() * 1.5);
  mPageTitle->setFont(font);
  header->addWidget(mPageTitle);
  header->addStretch();
  auto* spinner = busySpinner(this);
  spinner->setFixedWidth(120);
  spinner->hide();
  mSpinner = spinner;
  header->addWidget(mSpinner);
  layout->addLayout(header);

  auto* soundView = new QFrame(this);
  soundView->setFrameShape(QFrame::StyledPanel);
  auto* grid = new QGridLayout(soundView);
  grid->setContentsMargins(margin_set::kPanel);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(14);
  const QPixmap playImage = ostrel_images::image(QStringLiteral("Ostrel_Icon_Preview"));
  for (int i = 0; i < kSlotCount; ++i) {
    auto* number = new QLabel(QString::number(i + 1), soundView);
    number->setTextFormat(Qt::PlainText);
    number->setAlignment(Qt::AlignCenter);
    number->setFixedSize(28, 28);
    number->setAutoFillBackground(true);
    QPalette palette = number->palette();
    palette.setColor(QPalette::Window, SelectSoundWindowController::colorForSlot(i + 1));
    palette.setColor(QPalette::WindowText, Colors::inkOn(SelectSoundWindowController::colorForSlot(i + 1)));
    number->setPalette(palette);
    // Outlined in its number's colour: a black slot still shows on a dark window.
    number->setFrameStyle(QFrame::Box | QFrame::Plain);
    mNameLabels[i] = new QLabel(soundView);
    mNameLabels[i]->setTextFormat(Qt::PlainText);
    mNameLabels[i]->setMinimumWidth(200);
    mPlayButtons[i] = new QToolButton(soundView);
    mPlayButtons[i]->setAutoRaise(true);
    mPlayButtons[i]->setCursor(Qt::PointingHandCursor);
    mPlayButtons[i]->setIcon(playImage);
    mPlayButtons[i]->setIconSize(playImage.deviceIndependentSize().toSize());
    mPlayButtons[i]->setToolTip(text("PlaySound"));
    mPlayButtons[i]->setAccessibleName(text("PlaySound"));
    mChangeButtons[i] = new QPushButton(text("BrowseButtonText"), soundView);
    grid->addWidget(number, i, 0);
    grid->addWidget(mNameLabels[i], i, 1);
    grid->addWidget(mPlayButtons[i], i, 2);
    grid->addWidget(mChangeButtons[i], i, 3);
    nameSlotButtons(i + 1);
    connect(mPlayButtons[i], &QToolButton::clicked, this, [this, i] { slotPlay(i + 1); });
    connect(mChangeButtons[i], &QPushButton::clicked, this, [this, i] { slotChange(i + 1); });
  }
  grid->setColumnStretch(1, 1);
  layout->addWidget(soundView);
  auto* footer = new QHBoxLayout;
  footer->addStretch();
  mViewLibraryButton = new QPushButton(text("ViewSoundLibrary"), this);
  footer->addWidget(mViewLibraryButton);
  layout->addLayout(footer);
  layout->addStretch();
  connect(mViewLibraryButton, &QPushButton::clicked, this, &SoundViewController::viewSoundLibrary);
  connect(this, &SoundViewController::displaySpinnerChanged, mSpinner, &QWidget::setVisible);
}

SoundViewController::~SoundViewController() { stopListening(); }

// Every slot has a Play and a Change button: a screen reader reads the slot's number and sound.
void SoundViewController::nameSlotButtons(int slot) {
  const auto i = size_t(slot - 1);
  const QString sound = mNameLabels[i]->text();
  const QString name = sound.isEmpty() ? fillText(QStringLiteral("SoundSlotNumber"), {QString::number(slot)})
                                       : fillText(QStringLiteral("SoundSlotName"), {QString::number(slot), sound});
  mPlayButtons[i]->setAccessibleName(actionOn(text("PlaySound"), name));
  mChangeButtons[i]->setAccessibleName(actionOn(text("BrowseButtonText"), name));
}

const std::optional<HuntingAudioFile>& SoundViewController::slotAudioFile(int slot) const {
  static const std::optional<HuntingAudioFile> none;
  return slot >= 1 && slot <= kSlotCount ? mSlots[size_t(slot - 1)] : none;
}

QLabel* SoundViewController::slotNameLabel(int slot) const {
  return slot >= 1 && slot <= kSlotCount ? mNameLabels[size_t(slot - 1)] : nullptr;
}

QPushButton* SoundViewController::slotChangeButton(int slot) const {
  return slot >= 1 && slot <= kSlotCount ? mChangeButtons[size_t(slot - 1)] : nullptr;
}

QToolButton* SoundViewController::slotPlayButton(int slot) const {
  return slot >= 1 && slot <= kSlotCount ? mPlayButtons[size_t(slot - 1)] : nullptr;
}

void SoundViewController::setDisplaySpinner(bool shown) {
  if (mDisplaySpinner == shown) return;
  mDisplaySpinner = shown;
  emit displaySpinnerChanged(shown);
}

// ---- Loading the slots

void SoundViewController::viewWillAppear(bool) {
  if (!mDevice) return;
  const quint32 unit = mDevice->unitID();
  IPCServiceProtocol* service = mIpcClient.service();
  const std::optional<ClientDevice> record = service ? service->getManagedDeviceWithID(unit) : std::nullopt;
  const bool connected = record && record->connected();
  setDisplaySpinner(connected);
  mStartTime = UIConstants::now();
  mListening.start();
  const std::optional<UpdateGroup> group = service ? service->updatesForDevice(unit) : std::nullopt;
  if (connected && group) startEnumeration(*group);
  if (!group && service) service->checkUpdatesForDevice(unit);
}

void SoundViewController::viewWillDisappear(bool) {
  if (mCurrentNotification && mNotificationCenter) mNotificationCenter->dismissNotification(mCurrentNotification);
  stopListening();
}

void SoundViewController::stopListening() { mListening.stop(); }

void SoundViewController::startEnumeration(const UpdateGroup& group) {
  IPCServiceProtocol* service = mIpcClient.service();
  const EnumerateHuntingAudioRequest request(mDevice->unitID(), soundFilesOf(group));
  mListing.start([&]() -> std::optional<OperationToken> {
    return service ? service->startEnumerateHuntingAudio(request) : std::nullopt;
  });
  // Without a token the service knows no such device: no answer would ever come.
  if (!mListing.token()) return displayErrorAndExit();
  if (const std::optional<DeviceOpProgress> early = mListing.takeEarlyCompletion()) listingCompleted(*early);
}

void SoundViewController::updatesAvailable(const UpdateGroup& updateGroup) {
  if (!mDevice || updateGroup.deviceId() != mDevice->unitID()) return;
  startEnumeration(updateGroup);
}

void SoundViewController::updateCheckForDevice(quint32 unitID, const std::optional<Error>& failed) {
  if (!failed || !mDevice || unitID != mDevice->unitID()) return;
  QPointer<SoundViewController> self(this);
  platform::dispatchMain([self] {
    if (self) self->displayErrorAndExit();
  });
}

void SoundViewController::updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) {
  if (!mDevice || unitID != mDevice->unitID() || !mListing.isCompletion(progress)) return;
  listingCompleted(progress);
}

void SoundViewController::listingCompleted(const DeviceOpProgress& progress) {
  if (progress.phase() == kPhaseFailed || progress.phase() == kPhaseCanceled) return displayErrorAndExit();
  const auto* response = progress.info().responseAs<EnumerateHuntingAudioResponse>();
  const QList<HuntingAudioFile> files = response ? response->audioFiles() : QList<HuntingAudioFile>();
  QPointer<SoundViewController> self(this);
  platform::dispatchMain([self, files] {
    if (self) self->loadSounds(files);
  });
}

void SoundViewController::loadSounds(const QList<HuntingAudioFile>& audioFiles) {
  if (audioFiles.size() != kSlotCount) return displayErrorAndExit();
  for (const HuntingAudioFile& file : audioFiles) updateSlotAudioFile(file);
  stopListening();
  QPointer<SoundViewController> self(this);
  QTimer::singleShot(UIConstants::dispatchDelayShort(mStartTime), this, [self] {
    if (self) self->setDisplaySpinner(false);
  });
  emit slotsLoaded();
}

void SoundViewController::updateSlotAudioFile(const HuntingAudioFile& file) {
  const int slot = file.slotNumber();
  if (slot < 1 || slot > kSlotCount) return;
  mSlots[size_t(slot - 1)] = file;
  mNameLabels[size_t(slot - 1)]->setText(file.friendlyName());
  nameSlotButtons(slot);
}

void SoundViewController::displayErrorAndExit() {
  if (mExiting) return;
  mExiting = true;
  stopListening();
  // The page goes once the user has read why.
  DialogRunner::shared().ask(
      AlertSpec{
          QStringLiteral("GenericErrorTitle"), QStringLiteral("GenericErrorMessage"), {QStringLiteral("OkButton")}},
      this, [this](int) {
        if (mNavController && mNavController->viewControllers().contains(this))
          mNavController->popViewControllerAnimated(true);
      });
}

void SoundViewController::whenDeviceConnected(std::function<void()> connected) {
  if (!mDevice) return;
  ConnectDeviceWindowController::showModalForDevice(mDevice->unitID(), mIpcClient, this,
                                                    [connected = std::move(connected)](int answer) {
                                                      if (answer != ConnectDeviceWindowController::kCancelled)
                                                        connected();
                                                    });
}

// ---- Playing and changing a slot

void SoundViewController::slotPlay(int slot) {
  const std::optional<HuntingAudioFile>& file = slotAudioFile(slot);
  playSound(file ? file->absolutePath() : QString());
}

void SoundViewController::playSound(const QString& path) {
  whenDeviceConnected([path] {
    if (path.isEmpty()) {
      DLOG_WARN("SoundViewController: no audio path, skipping play.");
      return;
    }
    SoundPlayer& player = SoundPlayer::shared();
    if (player.isPlaying()) player.stop();
    player.play(path);
  });
}

void SoundViewController::slotChange(int slot) { changeSound(slotAudioFile(slot)); }

void SoundViewController::changeSound(const std::optional<HuntingAudioFile>& file) {
  if (mCurrentNotification && mNotificationCenter) mNotificationCenter->dismissNotification(mCurrentNotification);
  if (!file || mSelectSound) return;
  whenDeviceConnected([this, file = *file] {
    if (mSelectSound) return;
    mSelectSound = new SelectSoundWindowController(file, mIpcClient, mList, mDevice, this);
    safeBeginSheet(mSelectSound, this, [this](QDialog* sheet, int code) {
      sheetEnded(static_cast<SelectSoundWindowController*>(sheet), code);
      sheet->deleteLater();
    });
  });
}

void SoundViewController::sheetEnded(SelectSoundWindowController* window, int code) {
  switch (code) {
    case SelectSoundWindowController::kWritten:
      if (window->updatedAudioFile()) updateSlotAudioFile(*window->updatedAudioFile());
      postBanner(text("ChangesSaved"), kBannerDisplaySuccess);
      break;
    case SelectSoundWindowController::kFailed: postBanner(text("ErrorSavingChanges"), kBannerDisplayError); break;
    case SelectSoundWindowController::kDoesNotFit:
      postBanner(fillPlaceholders(text("SoundFileDeviceSpaceError"), {mDevice->model()}), kBannerDisplayError);
      break;
    default: break;
  }
  emit changeEnded(code);
}

void SoundViewController::postBanner(const QString& message, int displayType) {
  mCurrentNotification = PageNotification::notificationWithDisplayText(message, kBannerTypeSound, displayType);
  if (mNotificationCenter) mNotificationCenter->postNotification(mCurrentNotification);
}

void SoundViewController::viewSoundLibrary() {
  QList<HuntingAudioFile> loaded;
  for (const std::optional<HuntingAudioFile>& file : mSlots) {
    if (file) loaded << *file;
  }
  auto* library = new SoundLibraryViewController(mIpcClient, mNavController, mNotificationCenter, mOpenPanel, mList,
                                                 mDevice, loaded);
  if (mNavController) mNavController->pushViewController(library, true);
}
