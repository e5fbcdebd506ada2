#include "client/UI/Wessel/SoundLibraryViewController.h"

#include "UtilLib/SafeMethods.h"
#include "UtilLib/StringAdditions.h"
#include "client/UI/Shared/AppNotifications.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/FileChooser.h"
#include "client/UI/Util/ImportView.h"
#include "client/UI/Wessel/EditNameWindowController.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/hunting/WAVHelper.h"
#include "core/updates/UpdateGroup.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kBannerTypeSound = 3;
constexpr double kMinProgressStep = 5;
constexpr double kMinProgressSeconds = 0.1;

QStringList namesOf(const SoundItems& items) {
  QStringList out;
  for (const SoundItemPtr& item : items) out << item->friendlyName();
  return out;
}

}  // namespace

SoundLibraryViewController::SoundLibraryViewController(NavigationController* navController,
                                                       BannerBar* notificationCenter,
                                                       QList<HuntingAudioFile> soundSlots, QWidget* parent)
    : SoundLibraryViewController(ServiceClient::shared(), navController, notificationCenter, &runOpenPanel,
                                 CustomSoundList(), ActiveItem::sharedInstance().device(), std::move(soundSlots),
                                 parent) {}

SoundLibraryViewController::SoundLibraryViewController(ServiceClient& ipcClient, NavigationController* navController,
                                                       BannerBar* notificationCenter, OpenPanel openPanel,
                                                       CustomSoundList list, std::shared_ptr<const ClientDevice> device,
                                                       QList<HuntingAudioFile> soundSlots, QWidget* parent)
    : QWidget(parent),
      mIpcClient(ipcClient),
      mNavController(navController),
      mNotificationCenter(notificationCenter),
      mOpenPanel(std::move(openPanel)),
      mList(std::move(list)),
      mDevice(std::move(device)),
      mSoundSlots(std::move(soundSlots)),
      mPreview(new SoundPreview(this)) {
  setObjectName(QString::fromLatin1(kName));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kTab);
  layout->setSpacing(10);
  mTitle = new QLabel(text("SoundLibrary"), this);
  mTitle->setTextFormat(Qt::PlainText);
  QFont font = mTitle->font();
  font.setPointSizeF(font.pointSizeF() * 1.5);
  mTitle->setFont(font);
  layout->addWidget(mTitle);

  mImportView = new ImportView(this);
  mImportView->setMinimumHeight(64);
  auto* importLayout = new QVBoxLayout(mImportView);
  importLayout->setContentsMargins(margin_set::kDetails);
  mImportButton = new QPushButton(text("ImportACustomSound"), mImportView);
  mImportButton->setObjectName(QStringLiteral("importSoundButton"));
  mImportButton->setFlat(true);
  mImportButton->setCursor(Qt::PointingHandCursor);
  QPalette buttonPalette = mImportButton->palette();
  buttonPalette.setColor(QPalette::ButtonText, Colors::sharedInstance().darkGrey);
  mImportButton->setPalette(buttonPalette);
  importLayout->addWidget(mImportButton, 0, Qt::AlignCenter);
  mImportingText = new QLabel(fillPlaceholders(text("ImportingFile"), {QString()}), mImportView);
  mImportingText->setTextFormat(Qt::PlainText);
  mImportingText->setAlignment(Qt::AlignCenter);
  mImportingText->hide();
  importLayout->addWidget(mImportingText);
  mImportProgress = new QProgressBar(mImportView);
  mImportProgress->setRange(0, 100);
  mImportProgress->setValue(0);
  mImportProgress->setTextVisible(false);
  mImportProgress->hide();
  importLayout->addWidget(mImportProgress);
  layout->addWidget(mImportView);

  mScrollView = new QScrollArea(this);
  mScrollView->setWidgetResizable(true);
  mScrollView->setFrameShape(QFrame::StyledPanel);
  scrollsItsControls(mScrollView);
  mTableContainer = new QWidget(mScrollView);
  mTableLayout = new QVBoxLayout(mTableContainer);
  mTableLayout->setContentsMargins(0, 0, 0, 0);
  mTableLayout->setSpacing(1);
  mScrollView->setWidget(mTableContainer);
  layout->addWidget(mScrollView, 1);

  connect(mImportButton, &QPushButton::clicked, this, &SoundLibraryViewController::importSoundPressed);
  connect(this, &SoundLibraryViewController::importingChanged, this, [this](bool importing) {
    mImportButton->setVisible(!importing);
    mImportingText->setVisible(importing);
    mImportProgress->setVisible(importing);
  });
  platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
  mAppWillCloseObserver = center.addObserver(QString::fromLatin1(kAppWillCloseNotification),
                                             [this](const platform::Notification&) { appWillClose(); });
  mDraggedFilesObserver =
      center.addObserver(QString::fromLatin1(kDraggedFilesNotification),
                         [this](const platform::Notification& notification) { receiveFilesDragged(notification); });
}

SoundLibraryViewController::~SoundLibraryViewController() {
  mAppWillCloseObserver.remove();
  mDraggedFilesObserver.remove();
  if (mMinImportTimer) mMinImportTimer->stop();
}

void SoundLibraryViewController::runOpenPanel(QWidget* asker, std::function<void(const QList<QUrl>&)> chosen) {
  QFileDialog* panel = file_chooser::make(asker, text("ImportACustomSound"), QStandardPaths::MusicLocation).release();
  panel->setFileMode(QFileDialog::ExistingFiles);
  panel->setNameFilter(QStringLiteral("*.wav *.wave"));
  DialogRunner::shared().open(panel, asker, [panel, chosen = std::move(chosen)](int code) {
    chosen(code == QDialog::Accepted ? panel->selectedUrls() : QList<QUrl>());
  });
}

// ---- Appearing and leaving

void SoundLibraryViewController::viewWillAppear(bool) {
  setupSoundItemViews();
  reloadTable();
}

void SoundLibraryViewController::viewWillDisappear(bool) {
  saveCustomSoundItemsToPlist();
  mAppWillCloseObserver.remove();
  mDraggedFilesObserver.remove();
  if (mNotification && mNotificationCenter) mNotificationCenter->dismissNotification(mNotification);
}

void SoundLibraryViewController::appWillClose() { saveCustomSoundItemsToPlist(); }

// ---- The list

void SoundLibraryViewController::loadCustomSoundItemsFromPlist() {
  if (std::optional<SoundItems> read = mList.read()) mCustomSoundItems = std::move(*read);
}

void SoundLibraryViewController::saveCustomSoundItemsToPlist() { mList.save(mCustomSoundItems); }

void SoundLibraryViewController::deleteFlaggedItems() { mList.deleteFlaggedItems(mCustomSoundItems); }

// ---- The rows

void SoundLibraryViewController::setupSoundItemViews() {
  for (SoundLibraryItemViewController* row : std::as_const(mSoundLibraryViews)) row->deleteLater();
  mSoundLibraryViews.clear();
  IPCServiceProtocol* service = mIpcClient.service();
  const std::optional<UpdateGroup> group =
      service && mDevice ? service->updatesForDevice(mDevice->unitID()) : std::nullopt;
  if (group) {
    for (const SoundItemPtr& item : SoundItem::builtIns(group->soundFiles().values())) {
      auto* row = new SoundLibraryItemViewController(item, false, mTableContainer);
      row->setDelegate(this);
      addToSortedView(row);
    }
  }
  loadCustomSoundItemsFromPlist();
  mList.prune(mCustomSoundItems);
  for (const SoundItemPtr& item : std::as_const(mCustomSoundItems)) {
    auto* row = new SoundLibraryItemViewController(item, newImport(item->filePath()), mTableContainer);
    row->setDelegate(this);
    addToSortedView(row);
  }
  mRecentPaths.clear();
}

void SoundLibraryViewController::addToSortedView(SoundLibraryItemViewController* row) {
  const QString name = row->soundItem()->friendlyName().toLower();
  const auto at = std::upper_bound(mSoundLibraryViews.begin(), mSoundLibraryViews.end(), name,
                                   [](const QString& n, const SoundLibraryItemViewController* r) {
                                     return n < r->soundItem()->friendlyName().toLower();
                                   });
  mSoundLibraryViews.insert(at, row);
}

QWidget* SoundLibraryViewController::viewForRow(int row) const {
  return row >= 0 && row < mSoundLibraryViews.size() ? mSoundLibraryViews.at(row) : nullptr;
}

double SoundLibraryViewController::heightOfRow(int row) const {
  return row >= 0 && row < mSoundLibraryViews.size() ? kSoundLibraryItemRowHeight : 1.0;
}

void SoundLibraryViewController::reloadTable() {
  while (QLayoutItem* item = mTableLayout->takeAt(0)) delete item;
  for (SoundLibraryItemViewController* row : std::as_const(mSoundLibraryViews)) {
    mTableLayout->addWidget(row);
    row->show();
  }
  mTableLayout->addStretch();
}

void SoundLibraryViewController::scrollToSound() {
  if (!mSelectedSound || mSoundLibraryViews.isEmpty()) return;
  const SoundItemPtr selected = std::exchange(mSelectedSound, nullptr);
  const auto found = std::find_if(mSoundLibraryViews.cbegin(), mSoundLibraryViews.cend(),
                                  [&](const SoundLibraryItemViewController* row) {
                                    return row->soundItem()->identifier() == selected->identifier();
                                  });
  if (found == mSoundLibraryViews.cend()) return;
  // The rows are laid out by now only when the page is shown; the row's own place serves then.
  const int i = int(found - mSoundLibraryViews.cbegin());
  QScrollBar* bar = mScrollView->verticalScrollBar();
  const int y = i == 0 ? 0 : int(double(bar->maximum()) * i / (mSoundLibraryViews.size() - 1));
  bar->setValue(y);
}

// ---- Previews and renaming

void SoundLibraryViewController::playButtonClickedForSoundItem(const SoundItemPtr& item) {
  if (item) mPreview->play(*item);
}

void SoundLibraryViewController::editNameClickedForSoundItem(const SoundItemPtr& item) {
  if (!item || mEditor) return;
  const bool inSlot = std::any_of(mSoundSlots.cbegin(), mSoundSlots.cend(), [&](const HuntingAudioFile& slot) {
    return slot.identifier().compare(item->identifier(), Qt::CaseInsensitive) == 0;
  });
  if (inSlot) {
    DLOG_INFO("SoundLibraryViewController - can't rename audio file on device");
    DialogRunner::shared().ask(
        AlertSpec{QStringLiteral("UnableToEditName"), QStringLiteral("CannotEditSound"), {QStringLiteral("OkButton")}},
        this);
    return;
  }
  mEditor = new EditNameWindowController(item->friendlyName(), this);
  safeBeginSheet(mEditor, this, [this, item](QDialog* sheet, int code) {
    auto* editor = static_cast<EditNameWindowController*>(sheet);
    if (code == EditNameWindowController::kNameEntered) renamed(item, editor->modifiedFileName());
    sheet->deleteLater();
  });
}

void SoundLibraryViewController::renamed(const SoundItemPtr& item, const QString& name) {
  if (name == item->friendlyName() || name.trimmed().isEmpty()) return;
  item->setFriendlyName(uniqueString(name, namesOf(mCustomSoundItems)));
  save();
  mSelectedSound = item;
  scrollToSound();
}

void SoundLibraryViewController::save() {
  saveCustomSoundItemsToPlist();
  setupSoundItemViews();
  reloadTable();
}

// ---- Importing

void SoundLibraryViewController::importSoundPressed() {
  if (!mImportView->dragEnabled() || !mOpenPanel) return;
  mOpenPanel(this, [this](const QList<QUrl>& files) {
    if (!files.isEmpty()) importFiles(files);
  });
}

void SoundLibraryViewController::receiveFilesDragged(const platform::Notification& notification) {
  if (notification.object.value<QObject*>() != mImportView) return;
  QList<QUrl> files;
  for (const QVariant& file : notification.userInfo.value(QLatin1String(kDraggedFilesKey)).toList())
    files << file.toUrl();
  if (!files.isEmpty()) importFiles(files);
}

qint64 SoundLibraryViewController::getSizeLimit() const {
  if (!mDevice) return 0;
  const auto types = mDevice->nameToDataTypes();
  const auto found = types.constFind(QLatin1String(kHuntingAudioDataType));
  if (found == types.cend()) return 0;
  const qint64 allotted = found->allottedSpace();
  if (allotted <= 0) return 0;
  const qint32 count = found->maxFileCount();
  return count > 0 ? allotted / count : allotted;
}

QString SoundLibraryViewController::tooLargeMessage() const {
  const qint64 kb = getSizeLimit() / 1024;
  const QLocale locale;
  QString number;
  QString unit;
  if (kb > 1023) {
    number = locale.toString(double(kb) / 1024.0 + 0.01, 'f', 2);
    // At most two fraction digits: no trailing zeros, no lone separator.
    const QString point = locale.decimalPoint();
    if (number.contains(point)) {
      while (number.endsWith(QLatin1Char('0'))) number.chop(1);
      if (number.endsWith(point)) number.chop(point.size());
    }
    unit = text("Megabyte");
  } else {
    number = locale.toString(kb + 1);
    unit = text("Kilobyte");
  }
  return fillPlaceholders(text("SoundFileMaxSizeError"), {QStringLiteral("%1 %2").arg(number, unit)});
}

void SoundLibraryViewController::importFiles(const QList<QUrl>& files) {
  if (!mImportView->dragEnabled() || files.isEmpty()) return;
  mImportView->setDragEnabled(false);
  mImportButton->setEnabled(false);
  mSourceToDestinations.clear();
  mSawValidFile = false;
  const qint64 limit = getSizeLimit();
  // Each new name is unique among the custom sounds and the files imported before it.
  QStringList names = namesOf(mCustomSoundItems);
  for (const QUrl& url : files) {
    TransportInfo info;
    info.identifier = nsGuid();
    info.destinationPath = mList.pathForIdentifier(info.identifier);
    info.sourcePath = url.isLocalFile() ? url.toLocalFile() : url.toString();
    info.friendlyName = uniqueString(QFileInfo(info.sourcePath).completeBaseName(), names);
    names << info.friendlyName;
    info.validationResult =
        url.isLocalFile() ? WAVHelper::validateWAVFile(info.sourcePath, quint64(limit)) : kWAVCannotOpen;
    mSourceToDestinations << info;
  }
  copyFiles(mSourceToDestinations);
}

void SoundLibraryViewController::copyFiles(QList<TransportInfo> infos) {
  QPointer<SoundLibraryViewController> self(this);
  platform::dispatchGlobal([self, infos = std::move(infos)]() mutable {
    const int count = int(infos.size());
    bool anyValid = false;
    for (TransportInfo& info : infos) {
      const QString shownName = QFileInfo(info.sourcePath).fileName();
      platform::dispatchMain([self, shownName] {
        if (self) self->mImportingText->setText(fillPlaceholders(text("ImportingFile"), {shownName}));
      });
      if (info.validationResult == kWAVValid) {
        if (!anyValid) {
          platform::dispatchMain([self] {
            if (self) self->startProgressTimer();
          });
        }
        anyValid = true;
        Error error;
        info.failedTransfer = !safelyCopyItemAtPath(info.sourcePath, info.destinationPath, true, &error);
        if (info.failedTransfer)
          DLOG_ERROR("Error copying sound file {}: {}", info.sourcePath, error.localizedDescription());
      }
      platform::dispatchMain([self, info, count] {
        if (self) self->copied(info, count);
      });
    }
    platform::dispatchMain([self, infos, anyValid] {
      if (!self) return;
      self->mSourceToDestinations = infos;
      self->mSawValidFile = anyValid;
      self->copiesDone();
    });
  });
}

void SoundLibraryViewController::copied(const TransportInfo& info, int count) {
  if (info.validationResult == kWAVValid && !info.failedTransfer) {
    auto item = std::make_shared<SoundItem>(info.friendlyName, info.destinationPath, info.identifier, true);
    mCustomSoundItems << item;
    if (!mSelectedSound) mSelectedSound = item;
    mRecentPaths << info.destinationPath;
  }
  mTransferProgValue += 100.0 / count;
  updateProgress();
}

void SoundLibraryViewController::copiesDone() {
  if (mSawValidFile) {
    saveCustomSoundItemsToPlist();
    mTransferProgValue = 100;
    updateProgress();
    return;
  }
  mTransferProgValue = 0;
  postNotificationWithInfos(mSourceToDestinations);
  mImportView->setDragEnabled(true);
  mImportButton->setEnabled(true);
  emit importFinished();
}

void SoundLibraryViewController::setImporting(bool importing) {
  if (mImporting == importing) return;
  mImporting = importing;
  emit importingChanged(importing);
}

void SoundLibraryViewController::startProgressTimer() {
  setImporting(true);
  if (!mMinImportTimer) {
    mMinImportTimer = new QTimer(this);
    connect(mMinImportTimer, &QTimer::timeout, this, &SoundLibraryViewController::incrementMinProgress);
  }
  mMinImportTimer->start(std::max(1, UIConstants::scaledMilliseconds(kMinProgressSeconds)));
}

void SoundLibraryViewController::incrementMinProgress() {
  mMinProgValue += kMinProgressStep;
  if (mMinProgValue >= 100 && mMinImportTimer) mMinImportTimer->stop();
  updateProgress();
}

void SoundLibraryViewController::updateProgress() {
  const double shown = std::min(mTransferProgValue, mMinProgValue);
  if (mImportProgress->value() >= shown) return;
  mImportProgress->setValue(int(shown));
  if (shown >= 100) completeImport();
}

void SoundLibraryViewController::completeImport() {
  mImportProgress->setValue(0);
  mMinProgValue = 0;
  setupSoundItemViews();
  reloadTable();
  setImporting(false);
  mImportView->setDragEnabled(true);
  mImportButton->setEnabled(true);
  mTransferProgValue = 0;
  postNotificationWithInfos(mSourceToDestinations);
  scrollToSound();
  emit importFinished();
}

void SoundLibraryViewController::postNotificationWithInfos(const QList<TransportInfo>& infos) {
  qint32 common = kWAVValid;
  bool generic = false;
  for (const TransportInfo& info : infos) {
    if (info.failedTransfer) {
      generic = true;
      break;
    }
    if (info.validationResult == kWAVValid) continue;
    if (common != kWAVValid && common != info.validationResult) {
      generic = true;
      break;
    }
    common = info.validationResult;
  }
  QString message;
  if (!generic) {
    switch (common) {
      case kWAVValid:
        if (mNotification && mNotificationCenter) mNotificationCenter->dismissNotification(mNotification);
        return;
      case kWAVTooLarge: message = tooLargeMessage(); break;
      case kWAVInvalidFormat: message = text("SoundFileFormatError"); break;
      case kWAVNotWAV: message = text("SoundFileTypeError"); break;
      default: generic = true;
    }
  }
  if (generic) message = text("ImportError");
  mNotification = PageNotification::notificationWithDisplayText(message, kBannerTypeSound, kBannerDisplayError);
  if (mNotificationCenter) mNotificationCenter->postNotification(mNotification);
}
