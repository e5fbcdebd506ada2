#include "client/UI/Update/Interrogator/AddSDCardViewController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/Doors/UpdateStepDoors.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/DLC/DLCInstallRequests.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>

namespace {

struct ViewParts {
  QWidget* view;
  QLabel* header;
  QLabel* message;
  QHBoxLayout* buttons;
};

ViewParts contentView(QWidget* parent, const char* name, const char* header, const char* message) {
  auto* view = new QWidget(parent);
  view->setObjectName(QString::fromLatin1(name));
  auto* layout = new QVBoxLayout(view);
  auto* h = new QLabel(view);
  h->setObjectName(QString::fromLatin1(header));
  QFont big = h->font();
  big.setPointSizeF(big.pointSizeF() * 1.3);
  h->setFont(big);
  auto* m = new QLabel(view);
  m->setObjectName(QString::fromLatin1(message));
  m->setWordWrap(true);
  layout->addWidget(h);
  layout->addWidget(m);
  auto* buttons = new QHBoxLayout;
  layout->addStretch();
  layout->addLayout(buttons);
  view->hide();
  return {view, h, m, buttons};
}

QPushButton* addButton(QHBoxLayout* row, QWidget* parent, const char* name, const QString& key) {
  auto* b = new QPushButton(localizedString(key), parent);
  b->setObjectName(QString::fromLatin1(name));
  row->addWidget(b);
  return b;
}

QString noteText(const QString& messageKey, const QString& noteKey) {
  return messageWithNote(localizedString(messageKey), noteKey);
}

}  // namespace

AddSDCardViewController::AddSDCardViewController(ServiceClient& client, const PageContext& context,
                                                 ActiveItem& activeItem, InstallPageInputs inputs,
                                                 Prerequisite prerequisite, QWidget* parent)
    : QWidget(parent),
      InstallInputPage(client, context, activeItem, std::move(inputs)),
      mPrerequisite(std::move(prerequisite)),
      mListening(mClient, std::make_shared<PageListener>(this)) {
  setObjectName(QStringLiteral("AddSDCardViewController"));
  mListening.start();
  mSearchTimer.setSingleShot(true);
  connect(&mSearchTimer, &QTimer::timeout, this, [this] {
    if (IPCServiceProtocol* service = mClient.service()) {
      service->refreshSDForDevice(unit());
      service->startGetDeviceStorageInfoForDevice(unit());
    }
  });

  if (mDevice && mDevice->sdCardInfo()) {
    mSlotMin = quint64(std::max<qint64>(0, mDevice->sdCardInfo()->minSize()));
    mSlotMax = quint64(std::max<qint64>(0, mDevice->sdCardInfo()->maxSize()));
  }
  const bool microSd = hasMicroSdSlot(mDevice);
  mCardWord = localizedString(microSd ? QStringLiteral("AMicroSDCard") : QStringLiteral("AnSDCard"));
  const QString model = mDevice ? mDevice->model() : QString();
  const auto minText = [this](quint64 needed) {
    return UpdateUtilities::getFriendlyBase10UpdateSize(std::max(needed, mSlotMin));
  };
  const QString maxText = UpdateUtilities::getFriendlyBase10UpdateSize(mSlotMax);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  const ViewParts searching = contentView(this, "searchingView", "searchingHeader", "searchingMessage");
  const ViewParts error = contentView(this, "errorView", "errorHeader", "errorMessage");
  const ViewParts locked = contentView(this, "sdLockedView", "sdLockedHeader", "sdLockedMessage");
  const ViewParts found = contentView(this, "foundView", "foundHeader", "foundMessage");
  mSearchingView = searching.view;
  mErrorView = error.view;
  mLockedView = locked.view;
  mFoundView = found.view;
  mErrorHeader = error.header;
  mErrorMessage = error.message;

  auto* progress = new QProgressBar(mSearchingView);
  progress->setObjectName(QStringLiteral("progress"));
  progress->setRange(0, 0);
  auto* progressText = new QLabel(localizedString(QStringLiteral("SDSearchingProgressText")), mSearchingView);
  progressText->setObjectName(QStringLiteral("progressText"));
  static_cast<QVBoxLayout*>(mSearchingView->layout())->insertWidget(2, progress);
  static_cast<QVBoxLayout*>(mSearchingView->layout())->insertWidget(3, progressText);
  auto* steps = new QLabel(localizedString(QStringLiteral("SDErrorCardLockedSteps")), mLockedView);
  steps->setObjectName(QStringLiteral("sdLockedSteps"));
  steps->setWordWrap(true);
  static_cast<QVBoxLayout*>(mLockedView->layout())->insertWidget(2, steps);

  QList<QPushButton*> backButtons;
  backButtons << addButton(error.buttons, mErrorView, "errorBackButton", QStringLiteral("Back"));
  error.buttons->addStretch();
  QPushButton* errorTryAgain = addButton(error.buttons, mErrorView, "errorTryAgainButton", QStringLiteral("TryAgain"));
  backButtons << addButton(locked.buttons, mLockedView, "sdLockedBackButton", QStringLiteral("Back"));
  locked.buttons->addStretch();
  QPushButton* lockedTryAgain =
      addButton(locked.buttons, mLockedView, "sdLockedTryAgainButton", QStringLiteral("TryAgain"));
  backButtons << addButton(searching.buttons, mSearchingView, "searchingBackButton", QStringLiteral("Back"));
  searching.buttons->addStretch();
  addButton(searching.buttons, mSearchingView, "searchingContinueButton", QStringLiteral("Continue"))
      ->setEnabled(false);
  QPushButton* foundCancel = addButton(found.buttons, mFoundView, "foundCancelButton", QStringLiteral("Cancel"));
  found.buttons->addStretch();
  QPushButton* foundContinue = addButton(found.buttons, mFoundView, "foundContinueButton", QStringLiteral("Continue"));
  for (QPushButton* b : backButtons) connect(b, &QPushButton::clicked, this, &AddSDCardViewController::back);
  connect(errorTryAgain, &QPushButton::clicked, this, &AddSDCardViewController::tryAgain);
  connect(lockedTryAgain, &QPushButton::clicked, this, &AddSDCardViewController::tryAgain);
  connect(foundCancel, &QPushButton::clicked, this, &AddSDCardViewController::cancel);
  connect(foundContinue, &QPushButton::clicked, this, &AddSDCardViewController::continueUpdate);

  searching.header->setText(localizedString(QStringLiteral("SDSearchingHeader")));
  searching.message->setText(
      fillText(QStringLiteral("SDSearchingMessage"), {mCardWord, minText(mPrerequisite.freeSpace()), maxText}));
  locked.header->setText(localizedString(QStringLiteral("SDErrorCardLockedHeader")));
  locked.message->setText(fillText(QStringLiteral("SDErrorCardLockedMacMessage"), {model}));
  found.header->setText(
      fillText(microSd ? QStringLiteral("MicroSDFoundHeader") : QStringLiteral("SDFoundHeader"), {mCardWord}));

  QSet<qint32> types;
  for (const Prerequisite& p : mInputs.prerequisites) types.insert(p.prerequisiteType());
  const bool singleType = types.size() == 1;
  found.message->setTextFormat(Qt::RichText);
  if (mInputs.isWebInstall) {
    if (singleType) {
      mHasToCancel = true;
      for (QPushButton* b : backButtons) b->setText(localizedString(QStringLiteral("Cancel")));
    }
    found.message->setText(noteText(QStringLiteral("SDFoundContentMessage"), QStringLiteral("SDDetectedContentNote")));
  } else {
    found.message->setText(noteText(QStringLiteral("SDFoundMessage"), QStringLiteral("SDDetectedNote")));
  }

  for (const Prerequisite& p : mInputs.prerequisites) {
    switch (p.prerequisiteType()) {
      case Prerequisite::UnwritableSd: show(View::Locked); return;
      case Prerequisite::ConfirmSd:
        if (mInputs.isWebInstall) break;
        show(View::Found);
        return;
      case Prerequisite::InvalidSd:
        mErrorHeader->setText(localizedString(QStringLiteral("SDErrorIncompatibleCardHeader")));
        mErrorMessage->setText(
            fillText(QStringLiteral("SDErrorIncompatibleCardMessage"), {minText(p.freeSpace()), maxText, model}));
        show(View::Error);
        return;
      default: break;
    }
  }
  if (mInputs.isWebInstall && singleType && types.contains(Prerequisite::InsertSd))
    mBanner.post(unit(), QStringLiteral("NotEnoughSpaceForContent"), kBannerDisplayWarning);
  lookForSD();
}

AddSDCardViewController::~AddSDCardViewController() = default;

quint32 AddSDCardViewController::unit() const { return mDevice ? mDevice->unitID() : mInputs.unitID; }

void AddSDCardViewController::show(View view) {
  mView = view;
  QWidget* content = view == View::Searching ? mSearchingView
                     : view == View::Error   ? mErrorView
                     : view == View::Locked  ? mLockedView
                                             : mFoundView;
  setAndPinSubview(this, content);
}

void AddSDCardViewController::dismissBanner() { mBanner.dismiss(); }

void AddSDCardViewController::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  dismissBanner();
}

void AddSDCardViewController::lookForSD() {
  show(View::Searching);
  mSearchTimer.start(UIConstants::scaledMilliseconds(1.0));
}

bool AddSDCardViewController::cardFits(const DeviceStorageInfo& info, quint64 slotMin, quint64 slotMax,
                                       quint64 needed) {
  return info.sdTotalSpace() >= slotMin && info.sdTotalSpace() <= slotMax && info.sdFreeSpace() >= needed;
}

void AddSDCardViewController::getDeviceStorageInfoForDeviceComplete(quint32 unitID, const DeviceStorageInfo& info) {
  QPointer<AddSDCardViewController> page = this;
  QMetaObject::invokeMethod(
      this,
      [page, unitID, info] {
        if (page) page->storageInfoArrived(unitID, info);
      },
      Qt::QueuedConnection);
}

void AddSDCardViewController::storageInfoArrived(quint32 unitID, const DeviceStorageInfo& info) {
  if (unitID != unit() || mDone || mView != View::Searching) return;
  const QString model = mDevice ? mDevice->model() : QString();
  const QString minText = UpdateUtilities::getFriendlyBase10UpdateSize(std::max(mPrerequisite.freeSpace(), mSlotMin));
  const QString maxText = UpdateUtilities::getFriendlyBase10UpdateSize(mSlotMax);
  if (!info.hasSdCardInserted()) {
    if (mTries < mMaxTries) {
      ++mTries;
      lookForSD();
      return;
    }
    mErrorHeader->setText(localizedString(QStringLiteral("SDErrorNotFoundHeader")));
    mErrorMessage->setText(fillText(QStringLiteral("SDErrorNotFoundMessage"), {mCardWord, minText, model, maxText}));
    show(View::Error);
    return;
  }
  if (!info.isSdCardWritable()) {
    show(View::Locked);
    return;
  }
  if (!cardFits(info, mSlotMin, mSlotMax, mPrerequisite.freeSpace())) {
    mErrorHeader->setText(localizedString(QStringLiteral("SDErrorIncompatibleCardHeader")));
    mErrorMessage->setText(fillText(QStringLiteral("SDErrorIncompatibleCardMessage"), {minText, maxText, model}));
    show(View::Error);
    return;
  }
  dismissBanner();
  show(View::Found);
}

void AddSDCardViewController::continueUpdate() {
  if (mDone) return;
  mDone = true;
  mSearchTimer.stop();
  ensureDeviceConnected(mClient, unit(), this, [=, this](bool connected) {
    if (!connected) {
      mInputs.wizard->cancelWizard();
      return;
    }
    IPCServiceProtocol* service = mClient.service();
    if (mInputs.installsContent) {
      // Content waits in a content install, not in a map update.
      ContinueInstallDLCRequest request;
      request.setUnitID(unit());
      request.setToken(mInputs.token);
      request.setAllowSDInstall(true);
      if (service) service->continueDLCInstall(request);
    } else {
      ContinueMapUpdateRequest request;
      request.setUnitID(unit());
      request.setToken(mInputs.token);
      request.setAllowSDInstall(true);
      if (service) service->continueMapUpdate(request);
    }
    mInputs.wizard->navigateToNextStep();
  });
}

void AddSDCardViewController::back() {
  if (mDone) return;
  if (mHasToCancel || mInputs.installsContent) return cancel();
  mDone = true;
  mSearchTimer.stop();
  mInputs.wizard->insertAndNavigateToPage(doors::open<doors::InterrogatorPage>(mContext, mInputs.forNextPage()));
}

void AddSDCardViewController::cancel() {
  if (mDone) return;
  mDone = true;
  mSearchTimer.stop();
  mInputs.wizard->cancelWizard();
}

void AddSDCardViewController::tryAgain() {
  if (mDone) return;
  mMaxTries = kRetryMaxTries;
  mTries = 0;
  lookForSD();
}
