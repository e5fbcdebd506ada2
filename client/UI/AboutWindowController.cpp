#include "client/UI/AboutWindowController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/Shared/PrivacyPolicyUtilities.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/Colors.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/util/OstrelConstants.h"
#include "platform/AppUpdateErrors.h"
#include "platform/Bundle.h"
#include "platform/Log.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

// What a failed check or download tells the user: which update it was, when one was found, and
// what failed (the service's check of what came, or the cause of the failed download).
QString failureText(const AppUpdateProgress& progress) {
  const QString version = progress.userInfo().version.value_or(QString());
  const std::optional<Error>& error = progress.userInfo().error;
  if (version.isEmpty()) {
    if (!error || error->localizedDescription().isEmpty()) return localizedString(QStringLiteral("DownloadFailed"));
    return fillPlaceholders(text("AppUpdateCheckFailed"), {error->localizedDescription()});
  }
  const bool ours = error && error->domain() == QLatin1String(kVastelErrorDomain);
  if (ours && error->code() == kVastelAppUpdateNoSignatureError)
    return fillPlaceholders(text("AppUpdateNoSignature"), {version});
  if (ours && error->code() == kVastelAppUpdateSignatureError)
    return fillPlaceholders(text("AppUpdateBadSignature"), {version});
  if (ours && error->code() == kVastelAppUpdateChecksumError)
    return fillPlaceholders(text("AppUpdateDamaged"), {version});
  QString text = fillPlaceholders(::text("AppUpdateDownloadFailed"), {version});
  if (error && !error->localizedDescription().isEmpty()) text += QLatin1Char(' ') + error->localizedDescription();
  return text;
}

QLabel* coloured(const QString& text, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

QWidget* panel(const char* name, QWidget* parent, bool stacked = false) {
  auto* view = new QWidget(parent);
  view->setObjectName(QString::fromLatin1(name));
  QBoxLayout* layout = stacked ? static_cast<QBoxLayout*>(new QVBoxLayout(view)) : new QHBoxLayout(view);
  layout->setContentsMargins(0, 0, 0, 0);
  view->hide();
  return view;
}

// A row panel's widgets stand together in the middle of the update area, which is as wide as a
// failure's text: a button keeps the width of its title.
void centreRow(QWidget* view) {
  auto* row = static_cast<QBoxLayout*>(view->layout());
  row->insertStretch(0, 1);
  row->addStretch(1);
}

// The narrowest a failure's text is set in: a few lines, not a column of words.
constexpr int kFailureTextWidth = 300;

// The year of the copyright line.
constexpr char kCopyrightYear[] = "2026";
QString copyrightYear() { return QString::fromLatin1(kCopyrightYear); }

}  // namespace

AboutWindowController::AboutWindowController(ServiceClient* client, QWidget* parent)
    : QDialog(parent),
      mClient(client ? *client : ServiceClient::shared()),
      mListening(mClient, std::make_shared<PageListener>(this)) {
  setObjectName(QStringLiteral("AboutWindowController"));
  setWindowTitle(localizedString(QStringLiteral("MenuItemAbout")));
  const Colors& colours = Colors::sharedInstance();
  auto* layout = new QVBoxLayout(this);
  constexpr QMargins kAboutColumn{28, 24, 28, 24};
  layout->setContentsMargins(kAboutColumn);
  auto* title = new QLabel(localizedString(QStringLiteral("DodozeOstrel")), this);
  setBoldFont(title, title_level::kHero);
  layout->addWidget(title, 0, Qt::AlignHCenter);
  mVersionLabel =
      new QLabel(fillPlaceholders(text("ApplicationVersion"), {platform::Bundle::main().shortVersionString()}), this);
  layout->addWidget(mVersionLabel, 0, Qt::AlignHCenter);

  mContainerView = new QWidget(this);
  mContainerView->setObjectName(QStringLiteral("containerView"));
  mContainerView->setMinimumHeight(48);
  new QVBoxLayout(mContainerView);
  mContainerView->layout()->setContentsMargins(margin_set::kBand);
  mCheckForUpdatesView = panel("checkForUpdatesView", mContainerView);
  mCheckUpdatesButton = new QPushButton(localizedString(QStringLiteral("CheckForOstrelUpdates")), mCheckForUpdatesView);
  mCheckForUpdatesView->layout()->addWidget(mCheckUpdatesButton);
  centreRow(mCheckForUpdatesView);
  connect(mCheckUpdatesButton, &QPushButton::clicked, this, &AboutWindowController::checkForAppUpdate);
  mCheckingUpdatesView = panel("checkingUpdatesView", mContainerView);
  mCheckProgress = new QProgressBar(mCheckingUpdatesView);
  mCheckProgress->setRange(0, 0);
  mCheckProgress->setMaximumWidth(60);
  mCheckingUpdatesView->layout()->addWidget(mCheckProgress);
  auto* checking = new QLabel(localizedString(QStringLiteral("AppCheckingForUpdates")), mCheckingUpdatesView);
  mCheckingUpdatesView->layout()->addWidget(checking);
  centreRow(mCheckingUpdatesView);
  mUpToDateView = panel("upToDateView", mContainerView);
  auto* upToDate = coloured(localizedString(QStringLiteral("AppUpToDate")), colours.green, mUpToDateView);
  mUpToDateView->layout()->addWidget(upToDate);
  centreRow(mUpToDateView);
  // The failure's text says which update and what failed: a few lines, with Try Again under them.
  mDownloadFailedView = panel("downloadFailedView", mContainerView, true);
  mFailureLabel = coloured(localizedString(QStringLiteral("DownloadFailed")), colours.red, mDownloadFailedView);
  mFailureLabel->setObjectName(QStringLiteral("failureLabel"));
  mFailureLabel->setWordWrap(true);
  mFailureLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  mDownloadFailedView->layout()->addWidget(mFailureLabel);
  // A check that gets no answer ends in the failed panel, with the cause, after a while.
  mCheckTimeout.setSingleShot(true);
  connect(&mCheckTimeout, &QTimer::timeout, this, [this] {
    DLOG_WARN("AboutWindow: no answer to the update check in {} seconds", kUpdateCheckTimeoutSeconds);
    showCheckFailure(QStringLiteral("AppUpdateCheckNoAnswer"));
  });
  auto* tryAgain = new QPushButton(localizedString(QStringLiteral("TryAgain")), mDownloadFailedView);
  static_cast<QBoxLayout*>(mDownloadFailedView->layout())->addWidget(tryAgain, 0, Qt::AlignHCenter);
  // Trying again is checking again.
  connect(tryAgain, &QPushButton::clicked, this, &AboutWindowController::checkForAppUpdate);
  mDownloadView = panel("downloadView", mContainerView);
  mDownloadStatusLabel = new QLabel(mDownloadView);
  mDownloadProgress = new QProgressBar(mDownloadView);
  mDownloadProgress->setRange(0, 100);
  mInstallButton = new QPushButton(localizedString(QStringLiteral("ApplicationUpdateInstallNow")), mDownloadView);
  connect(mInstallButton, &QPushButton::clicked, this, &AboutWindowController::installUpdate);
  mDownloadView->layout()->addWidget(mDownloadStatusLabel);
  // The words of the check's panels are Tab stops a screen reader reads: they take the focus as
  // their panel comes (showPanel).
  for (QLabel* words : {checking, upToDate, mFailureLabel, mDownloadStatusLabel}) words->setFocusPolicy(Qt::TabFocus);
  mDownloadView->layout()->addWidget(mDownloadProgress);
  mDownloadView->layout()->addWidget(mInstallButton);
  layout->addWidget(mContainerView, 0, Qt::AlignHCenter);

  mCopyrightLabel = new QLabel(fillPlaceholders(text("ApplicationCopyright"), {copyrightYear()}), this);
  layout->addWidget(mCopyrightLabel, 0, Qt::AlignHCenter);
  auto* copyrights = LinkButton::linkButtonWithTitle(
      localizedString(QStringLiteral("CopyrightInformation")), [this] { showCopyrights(); }, this);
  copyrights->setIsExternal(false);
  layout->addWidget(copyrights, 0, Qt::AlignHCenter);
  auto* legal = new QLabel(localizedString(QStringLiteral("Legal")), this);
  setBoldFont(legal);
  layout->addWidget(legal, 0, Qt::AlignHCenter);
  const PrivacyPolicyUtilities& policyLinks = PrivacyPolicyUtilities::sharedInstance();
  const struct {
    const char* name;
    const char* owner;
    QUrl url;
  } policies[] = {{"dodozePrivacyPolicyButton", "Dodoze", policyLinks.globalPrivacyPolicy()},
                  {"kinexaPrivacyPolicyButton", "Kinexa", policyLinks.kinexaPrivacyPolicy()},
                  {"golfPrivacyPolicyButton", "Golf", policyLinks.golfPrivacyPolicy()},
                  {"drovasPrivacyPolicyButton", "Drovas", policyLinks.drovasPrivacyPolicy()}};
  for (const auto& policy : policies) {
    const QUrl url = policy.url;
    auto* button = LinkButton::linkButtonWithTitle(
        fillPlaceholders(text("PrivacyPolicy"), {QString::fromLatin1(policy.owner)}),
        [url] { web_links::openWebLink(url); }, this);
    button->setObjectName(QString::fromLatin1(policy.name));
    mPrivacyButtons << button;
    layout->addWidget(button, 0, Qt::AlignHCenter);
  }

  mListening.start();
  // When the window has loaded: the service's present state.
  IPCServiceProtocol* svc = service();
  updateUIForAppUpdateProgress(svc ? svc->applicationUpdateProgress() : std::nullopt, true);

  // The window has one width from the start, room for a failure's text included, so it does not
  // widen when the text comes.
  // The floor stands under the shown panel (which stays the area's first item), so a wider panel
  // still widens the window.
  mFailureLabel->setFixedWidth(kFailureTextWidth);
  mContainerView->layout()->setSpacing(0);
  mContainerView->layout()->addItem(new QSpacerItem(kFailureTextWidth, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
}

AboutWindowController::~AboutWindowController() = default;

void AboutWindowController::closeEvent(QCloseEvent* event) {
  mListening.stop();
  QDialog::closeEvent(event);
  if (event->isAccepted()) endDialog(this, 0);
}

void AboutWindowController::showPanel(QWidget* view) {
  // A keyboard (and screen-reader) user who asked for the check hears how it goes: the focus on
  // the panel that goes (the check's button, Try Again) moves to the words of the one that comes.
  const QWidget* focus = focusWidget();
  const bool told = mShownPanel && mShownPanel != view && (!focus || mContainerView->isAncestorOf(focus));
  setAndPinSubview(mContainerView, view);
  view->show();
  mShownPanel = view;
  if (told) {
    if (QLabel* words = view->findChild<QLabel*>(); words && words->focusPolicy() != Qt::NoFocus)
      words->setFocus(Qt::OtherFocusReason);
    else focusFirstControlIn(view);
  }
  // An open window takes the size the new panel needs (a failure's text takes several lines) and
  // keeps its centre, so it stays where it was over the main window.
  if (isVisible()) {
    const QPoint centre = geometry().center();
    layout()->activate();
    adjustSize();
    move(pos() + centre - geometry().center());
  }
}

void AboutWindowController::updateUIForAppUpdateProgress(const std::optional<AppUpdateProgress>& progress,
                                                         bool onLoad) {
  const qint32 state = progress ? progress->state() : kAppUpdateIdle;
  switch (state) {
    case kAppUpdateChecking:
      showPanel(mCheckingUpdatesView);
      mCheckProgress->setRange(0, 0);
      break;
    case kAppUpdateDownloading:
      showPanel(mDownloadView);
      mDownloadStatusLabel->setText(localizedString(QStringLiteral("DownloadingUpdate")));
      mInstallButton->hide();
      mDownloadProgress->show();
      mDownloadProgress->setValue(int(progress->percentDownloaded()));
      break;
    case kAppUpdateReady:
      showPanel(mDownloadView);
      mDownloadStatusLabel->setText(
          fillPlaceholders(text("OstrelUpdateAvailable"), {progress->userInfo().version.value_or(QString())}));
      mInstallButton->show();
      mDownloadProgress->hide();
      break;
    case kAppUpdateIdle:
    case kAppUpdateFailed:
      if (onLoad) {
        showPanel(mCheckForUpdatesView);
      } else {
        mCheckProgress->setRange(0, 1);
        showPanel(state == kAppUpdateFailed ? mDownloadFailedView : mUpToDateView);
      }
      break;
    default: break;
  }
}

void AboutWindowController::checkForAppUpdate() {
  DLOG_INFO("AboutWindow: checkForAppUpdate");
  IPCServiceProtocol* svc = service();
  if (!svc) return showCheckFailure(QStringLiteral("AppUpdateCheckNoService"));
  AppUpdateProgress checking;
  checking.setState(kAppUpdateChecking);
  updateUIForAppUpdateProgress(checking, false);
  mCheckTimeout.start(UIConstants::scaledMilliseconds(kUpdateCheckTimeoutSeconds));
  svc->checkForApplicationUpdate(true);
}

void AboutWindowController::showCheckFailure(const QString& causeKey) {
  mCheckTimeout.stop();
  mCheckProgress->setRange(0, 1);
  mFailureLabel->setText(localizedString(causeKey));
  showPanel(mDownloadFailedView);
}

void AboutWindowController::installUpdate() {
  DLOG_INFO("AboutWindow: installUpdate");
  if (IPCServiceProtocol* svc = service()) svc->installApplicationUpdate(true);
}

void AboutWindowController::applicationUpdateProgressChanged(const AppUpdateProgress& progress) {
  DLOG_INFO("AboutWindow: applicationUpdateProgressChanged:{}", progress.state());
  if (progress.state() != kAppUpdateChecking) mCheckTimeout.stop();
  if (progress.state() == kAppUpdateFailed) mFailureLabel->setText(failureText(progress));
  updateUIForAppUpdateProgress(progress, false);
}

void AboutWindowController::showCopyrights() {
  if (!mCopyrightController) mCopyrightController = new CopyrightWindowController(this);
  safeBeginSheet(mCopyrightController, this, {});
}

// ---- Licences

namespace {
struct Licence {
  const char* title;
  const char* resource;
};
// Rows 1 and 2 name what this build uses for regular expressions (Qt's, on PCRE2) and for
// its switch controls (Qt Widgets).
const Licence kLicences[] = {
    {"Google Protocol Buffers", "protobuf"}, {"PCRE2", "pcre2"}, {"Qt Widgets", "qt-widgets"}, {"LibMTP", "libmtp"}};
}  // namespace

QString CopyrightWindowController::titleForRow(int row) {
  return row >= 0 && row < kNumberOfRows ? QString::fromLatin1(kLicences[row].title) : QString();
}

QString CopyrightWindowController::resourceForRow(int row) {
  return row >= 0 && row < kNumberOfRows ? QString::fromLatin1(kLicences[row].resource) + QStringLiteral(".txt")
                                         : QString();
}

QString CopyrightWindowController::licenceFolder() {
  const QString shipped = QDir(platform::Bundle::main().resourcePath()).filePath(QStringLiteral("licences"));
  if (QDir(shipped).exists()) return shipped;
  // The shared data folder beside the program's own folder.
  return QDir::cleanPath(platform::Bundle::executableFolder() + QStringLiteral("/../share/dodoze-ostrel/licences"));
}

CopyrightWindowController::CopyrightWindowController(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CopyrightWindowController"));
  setWindowTitle(localizedString(QStringLiteral("CopyrightInformation")));
  resize(640, 420);
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout();
  mTable = new QListWidget(this);
  mTable->setAccessibleName(windowTitle());
  mTable->setMaximumWidth(200);
  mTextView = new QTextBrowser(this);
  mTextView->setOpenLinks(false);
  // The texts come with their lines broken where their authors broke them: shown as they are,
  // in the fixed font they were laid out in, and not broken again at the view's edge.
  mTextView->setLineWrapMode(QTextEdit::NoWrap);
  mTextView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  row->addWidget(mTable);
  row->addWidget(mTextView, 1);
  layout->addLayout(row, 1);
  auto* close = new QPushButton(localizedString(QStringLiteral("CloseButtonText")), this);
  connect(close, &QPushButton::clicked, this, &CopyrightWindowController::closePressed);
  layout->addWidget(close, 0, Qt::AlignRight);
  const QDir folder(licenceFolder());
  for (int i = 0; i < kNumberOfRows; ++i) {
    QFile file(folder.filePath(resourceForRow(i)));
    mTexts << (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString());
    mTable->addItem(titleForRow(i));
  }
  // The view is as wide as the widest line of them all.
  const QFontMetrics metrics(mTextView->font());
  int widest = 0;
  for (const QString& text : std::as_const(mTexts))
    for (const QString& line : text.split(QLatin1Char('\n')))
      widest = std::max(widest, metrics.horizontalAdvance(line));
  const int margins = 2 * (mTextView->frameWidth() + int(mTextView->document()->documentMargin()) + 1);
  mTextView->setMinimumWidth(widest + margins + mTextView->verticalScrollBar()->sizeHint().width());
  resize(std::max(width(), sizeHint().width()), height());
  connect(mTable, &QListWidget::currentRowChanged, this, &CopyrightWindowController::selectRow);
  mTable->setCurrentRow(0);
  selectRow(0);
}

void CopyrightWindowController::selectRow(int row) {
  if (row < 0 || row >= kNumberOfRows) return;
  mDisplayedCopyright = mTexts.at(row);
  mTextView->setPlainText(mDisplayedCopyright);
}

void CopyrightWindowController::closePressed() { endDialog(this, 0); }
