#include "client/UI/Update/PartialSyncFailureWindowController.h"

#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/WidgetHelpers.h"
#include "core/updates/InstallRecords.h"
#include "platform/Log.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

constexpr qint32 kMountTypeAntPackets = 2;
constexpr qint32 kMountTypeAntFs = 3;

QString row(const QString& file, const QString& message) {
  return message.isEmpty() ? file : QStringLiteral("%1 (%2)").arg(file, message);
}

}  // namespace

PartialSyncFailureWindowController::PartialSyncFailureWindowController(qint64 errorCode,
                                                                       QList<FailedFileInfo> failedFiles,
                                                                       ActiveItem& activeItem, QWidget* parent)
    : QDialog(parent), mErrorCode(errorCode), mFailedFiles(std::move(failedFiles)), mDevice(activeItem.device()) {
  PageFrame frame(this, "PartialSyncFailureWindowController", QString());
  mIsAnt = mDevice && (mDevice->mountType() == kMountTypeAntFs || mDevice->mountType() == kMountTypeAntPackets);
  resize(520, 360);
  mHeader = frame.title(QString(), "header");
  setBoldFont(mHeader);
  mHeader->setWordWrap(true);
  mBody = frame.message(QString(), "body");
  mTableView = new QListWidget(this);
  mTableView->setObjectName(QStringLiteral("tableView"));
  mHeader->setBuddy(mTableView);
  frame.column()->addWidget(mTableView, 1);
  mManualLink = new LinkButton(QString(), this);
  mManualLink->setObjectName(QStringLiteral("manualLink"));
  frame.buttonRow()->insertWidget(0, mManualLink);
  mCloseBtn = frame.addButton(new QPushButton(this), "closeBtn");
  mCloseBtn->setDefault(true);
  connect(mManualLink, &QPushButton::clicked, this, &PartialSyncFailureWindowController::launchHelpUrl);
  connect(mCloseBtn, &QPushButton::clicked, this, &PartialSyncFailureWindowController::closeWindow);
  setUp();
}

void PartialSyncFailureWindowController::setUp() {
  mCloseBtn->setText(localizedString(QStringLiteral("OkButton")));
  QStringList rows;
  const auto show = [this](const char* header, const char* body, const char* link) {
    mHeader->setText(localizedString(QString::fromLatin1(header)));
    setWindowTitle(mHeader->text());
    mBody->setVisible(body != nullptr);
    if (body) mBody->setText(localizedString(QString::fromLatin1(body)));
    mManualLink->setVisible(link != nullptr);
    if (link) mManualLink->setText(localizedString(QString::fromLatin1(link)));
  };
  const Capabilities caps = update_pages::capabilitiesOf(mDevice);
  switch (mErrorCode) {
    case kPartialUpload:
      if (caps.isAntActivityTracker()) show("PartialSyncTitle", "PartialSyncBodyTrunnel", nullptr);
      else if (mIsAnt) show("PartialSyncTitle", "PartialSyncBodyAnt", "OwnersManual");
      else show("PartialSyncTitle", "PartialSyncBody", "HowToRemoveFilesLink");
      break;
    case kTrueUpFailure:
      show("TrueUpFailureTitle", "TrueUpFailureMessage", nullptr);
      rows << row(localizedString(QStringLiteral("LatestStepWellnessData")),
                  localizedString(QStringLiteral("ErrorServerBusy")));
      break;
    case kPartialUnauthorizedUpload:
      show("PartialSyncTitle", "PartialUnauthorizedSyncBody", "HowToRemoveFilesLink");
      mCloseBtn->setText(localizedString(QStringLiteral("TryAgain")));
      break;
    default: show("PartialSyncDownloadTitle", nullptr, nullptr); break;
  }
  bool ackFailure = false;
  for (const FailedFileInfo& info : mFailedFiles) {
    rows << row(info.file, info.message);
    ackFailure = ackFailure || info.isActivityAckFailure;
  }
  if (ackFailure) {
    // A body the code hid stays hidden.
    mBody->setText(localizedString(QStringLiteral("PartialSyncBodyActivityAck")));
    mManualLink->setVisible(false);
  }
  mFiles = rows;
  mTableView->clear();
  for (const QString& text : mFiles) {
    auto* item = new QListWidgetItem(text, mTableView);
    item->setSizeHint(QSize(0, kRowHeight));
  }
}

void PartialSyncFailureWindowController::launchHelpUrl() {
  using web_links::openWebLink;
  using web_links::tryWebLink;
  using web_links::urlFromSetting;
  if (mErrorCode == kPartialUnauthorizedUpload &&
      tryWebLink(urlFromSetting(client_settings::kPartialSyncUnauthorizedURLKey)))
    return;
  if (!mIsAnt) {
    if (tryWebLink(urlFromSetting(client_settings::kRemoveDeviceFilesURLKey))) return;
  } else if (mDevice) {
    for (const Hyperlink& manual : mDevice->manuals())
      if (manual.name().compare(QStringLiteral("Owner's Manual"), Qt::CaseInsensitive) == 0 &&
          tryWebLink(QUrl(manual.url())))
        return;
    if (!mDevice->faqUrl().isEmpty() && tryWebLink(QUrl(mDevice->faqUrl()))) return;
  }
  if (!openWebLink(urlFromSetting(client_settings::kGeneralSupportURLKey)))
    DLOG_WARN("PartialSyncFailureWindowController - no help page could be opened");
}

void PartialSyncFailureWindowController::closeWindow() {
  if (isModal() || isVisible()) endDialog(this, 0);
  close();
}
