#include "client/UI/Shared/HelpWindowController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/Colors.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

namespace {

struct Topic {
  const char* titleKey;
  QList<const char*> bodyKeys;
};

// The topics in list order with the texts of their pages. Headings inside a page are marked
// with a leading '#'.
const QList<Topic>& topics() {
  static const QList<Topic> table = {
      {"HelpGettingStartedTitle",
       {"HelpGettingStartedBody1", "HelpGettingStartedBody2", "HelpGettingStartedBody2a", "HelpGettingStartedBody3",
        "HelpGettingStartedBody3a", "HelpGettingStartedBody3b", "HelpGettingStartedBody4"}},
      {"HelpRegisteringTitle", {"HelpRegisteringBody"}},
      {"HelpUpdatingMapsTitle",
       {"HelpUpdatingMapsBody1", "HelpUpdatingMapsBody2", "HelpUpdatingMapsBody2a", "HelpUpdatingMapsBody3",
        "HelpUpdatingMapsBody3a"}},
      {"HelpChangeRegionTitle", {"HelpChangeRegionBody"}},
      {"HelpANTDevicesTitle",
       {"HelpANTDevicesBody1", "HelpANTDevicesBody2", "HelpANTDevicesBody3", "HelpANTDevicesBody4",
        "HelpANTDevicesBody5"}},
      {"HelpUploadingtoKinexaTitle", {"HelpUploadingtoKinexaBody"}},
      {"HelpNicknamesTitle", {"HelpNicknamesBody"}},
      {"HelpFavoritesTitle", {"HelpFavoritesBody"}},
      {"HelpLanguagesTitle", {"HelpLanguagesBody"}},
      {"MusicHelpPageTitle",
       {"MusicHelpPageBodyMac", "#MusicHelpPageInCloudMac", "MusicHelpPageCloudFix1Mac", "MusicHelpPageCloudFix2Mac",
        "#MusicHelpPageDrmMac", "MusicHelpPageDrmFix1Mac", "MusicHelpPageDrmFix2Mac", "MusicHelpPageDrmFix3Mac",
        "#MusicHelpPageDupePlaylistTitle", "MusicHelpPageDupePlaylist1", "MusicHelpPageDupePlaylist2Mac"}},
      {"HelpRemovingDeviceTitle", {"HelpRemovingDeviceBody"}},
      {"SendReports", {"SendReportsBody"}},
  };
  return table;
}

struct Status {
  const char* textKey;
  bool check;
  const char* logLine;
};
const Status* statusFor(qint32 status) {
  static const Status table[] = {{"Sent", true, "Product Support logs: sent successfully"},
                                 {"InvalidCode", false, "Product Support logs: key invalid"},
                                 {"Failed", false, "Product Support logs: download error"},
                                 {"ProductKeyValidNoLogs", false, "Product Support logs: no valid logs"}};
  return status >= 1 && status <= 4 ? &table[status - 1] : nullptr;
}

QLabel* wrapped(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

QLabel* heading(const QString& text, QWidget* parent, double scale) {
  QLabel* label = wrapped(text, parent);
  setBoldFont(label, scale);
  return label;
}

// A text whose paragraphs stand 7 points apart.
QString spaced(const QString& text) {
  return QStringLiteral("<p style=\"margin-bottom:7px\">") +
         text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("</p><p style=\"margin-bottom:7px\">")) +
         QStringLiteral("</p>");
}

}  // namespace

HelpWindowController::HelpWindowController(qint64 initialCategoryIndex, ServiceClient* client, QWidget* parent)
    : QDialog(parent),
      mClient(client ? *client : ServiceClient::shared()),
      mListening(mClient, std::make_shared<PageListener>(this)),
      mInitialCategoryIndex(initialCategoryIndex) {
  setObjectName(QStringLiteral("HelpWindowController"));
  setWindowModality(Qt::NonModal);
  resize(860, 560);
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout();
  auto* listTitle = heading(localizedString(QStringLiteral("MenuItemHelp")), this, 1.2);
  left->addWidget(listTitle);
  mTableView = new QListWidget(this);
  mTableView->setObjectName(QStringLiteral("tableView"));
  listTitle->setBuddy(mTableView);
  mTableView->setAccessibleName(listTitle->text());
  mTableView->setMinimumWidth(220);
  mTableView->setWordWrap(true);
  mTableView->setStyleSheet(
      QStringLiteral("QListWidget::item { color: %1; } QListWidget::item:hover { color: %2; }")
          .arg(Colors::sharedInstance().almostBlack.name(), Colors::sharedInstance().blue.name()));
  left->addWidget(mTableView, 1);
  auto* moreInfo = wrapped(localizedString(QStringLiteral("MoreInformation")), this);
  left->addWidget(moreInfo);
  // A link to the support site, which Tab reaches and a screen reader reads as a link.
  mSupportLink = LinkButton::linkButtonWithTitle(
      localizedString(QStringLiteral("DodozeSupport")),
      [] { web_links::openWebLink(web_links::urlFromSetting(client_settings::kProductSupportPageURLKey)); }, this);
  mSupportLink->setObjectName(QStringLiteral("supportLink"));
  mSupportLink->setFlushLeft(true);
  left->addWidget(mSupportLink, 0, Qt::AlignLeft);
  layout->addLayout(left);

  mScrollView = new QScrollArea(this);
  mScrollView->setWidgetResizable(true);
  mContentView = new QWidget(mScrollView);
  mContentView->setObjectName(QStringLiteral("contentView"));
  new QVBoxLayout(mContentView);
  mContentView->setAutoFillBackground(true);
  QPalette palette = mContentView->palette();
  palette.setColor(QPalette::Window, Colors::sharedInstance().customMediumGrey);
  mContentView->setPalette(palette);
  mScrollView->setWidget(mContentView);
  layout->addWidget(mScrollView, 1);

  for (int index = 0; index < topics().size(); ++index) {
    QWidget* view = makeTopic(index);
    mHelpItems.append(HelpItem(localizedString(QString::fromLatin1(topics().at(index).titleKey)), view));
    auto* item = new QListWidgetItem(mHelpItems.last().title(), mTableView);
    item->setSizeHint(QSize(0, int(heightOfRow(index))));
  }
  connect(mTableView, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0) selectRow(row);
  });
  setupStrings();
  selectRow(0);

  mSendTimeout.setSingleShot(true);
  connect(&mSendTimeout, &QTimer::timeout, this, [this] {
    DLOG_WARN("Product Support logs: no answer from the service in time");
    formatProductSupportVisibilities(3);
  });
  mListening.start();

  // When the window has loaded.
  formatProductSupportVisibilities(0);
  if (mInitialCategoryIndex >= 0 && mInitialCategoryIndex < numberOfRows()) selectRow(int(mInitialCategoryIndex));
}

HelpWindowController::~HelpWindowController() = default;

QWidget* HelpWindowController::makeTopic(int index) {
  const Topic& topic = topics().at(index);
  auto* page = new QWidget(mContentView);
  page->setObjectName(QString::fromLatin1(topic.titleKey) + QStringLiteral("View"));
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(heading(localizedString(QString::fromLatin1(topic.titleKey)), page, 1.4));
  for (const char* rawKey : topic.bodyKeys) {
    const QString key = QString::fromLatin1(rawKey);
    if (key.startsWith(QLatin1Char('#'))) {
      layout->addWidget(heading(localizedString(key.mid(1)), page, 1.1));
      continue;
    }
    QString text = localizedString(key);
    if (key == QLatin1String("HelpANTDevicesBody4")) {
      mAntDevicesBody4Link = LinkButton::linkButtonWithTitle(
          text, [this] { antPairClicked(); }, page);
      mAntDevicesBody4Link->setObjectName(QStringLiteral("antDevicesBody4Link"));
      layout->addWidget(mAntDevicesBody4Link, 0, Qt::AlignLeft);
      continue;
    }
    if (key == QLatin1String("HelpRemovingDeviceBody"))
      text = fillPlaceholders(text, {localizedString(QStringLiteral("RemoveFromOstrel"))});
    // The program reads music from the user's music folder; the text names that source.
    if (key == QLatin1String("MusicHelpPageDupePlaylist2Mac"))
      text = fillPlaceholders(text, {localizedString(QStringLiteral("MusicLibrarySourceName"))});
    QLabel* label = wrapped(text, page);
    label->setObjectName(key);
    if (key == QLatin1String("HelpANTDevicesBody2") || key == QLatin1String("HelpANTDevicesBody5")) {
      label->setTextFormat(Qt::RichText);
      label->setText(spaced(text));
    }
    if (key == QLatin1String("MusicHelpPageDupePlaylist2Mac")) mMusicDupePlaylist2 = label;
    layout->addWidget(label);
  }
  if (index == kSendReportsTopic) makeSendReportsTopic(page);
  layout->addStretch(1);
  page->hide();
  return page;
}

QWidget* HelpWindowController::makeSendReportsTopic(QWidget* page) {
  auto* row = new QHBoxLayout();
  mProductSupportTextField = new QLineEdit(page);
  mProductSupportTextField->setObjectName(QStringLiteral("productSupportTextField"));
  mProductSupportTextField->setPlaceholderText(localizedString(QStringLiteral("EnterProductKey")));
  mProductSupportTextField->setAccessibleName(mProductSupportTextField->placeholderText());
  mProductSupportSubmitButton = new QPushButton(localizedString(QStringLiteral("SubmitButton")), page);
  mProductSupportSubmitButton->setObjectName(QStringLiteral("productSupportSubmitButton"));
  connect(mProductSupportSubmitButton, &QPushButton::clicked, this, &HelpWindowController::sendLogsToDodozePressed);
  connect(mProductSupportTextField, &QLineEdit::returnPressed, this, &HelpWindowController::sendLogsToDodozePressed);
  row->addWidget(mProductSupportTextField, 1);
  row->addWidget(mProductSupportSubmitButton);
  static_cast<QVBoxLayout*>(page->layout())->addLayout(row);
  auto* status = new QHBoxLayout();
  const int iconSize = 16;
  mProductSupportCheckImage = new QLabel(page);
  mProductSupportCheckImage->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(iconSize));
  mProductSupportWarningImage = new QLabel(page);
  mProductSupportWarningImage->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize));
  mSpinner = new QProgressBar(page);
  mSpinner->setRange(0, 0);
  mSpinner->setMaximumWidth(60);
  mSpinner->hide();
  mProductSupportStatusLabel = new QLabel(page);
  mProductSupportStatusLabel->setObjectName(QStringLiteral("productSupportStatusLabel"));
  status->addWidget(mProductSupportCheckImage);
  status->addWidget(mProductSupportWarningImage);
  status->addWidget(mSpinner);
  status->addWidget(mProductSupportStatusLabel, 1);
  static_cast<QVBoxLayout*>(page->layout())->addLayout(status);
  return page;
}

void HelpWindowController::setupStrings() {
  setWindowTitle(localizedString(QStringLiteral("MenuItemOstrelHelp")));
  mSupportLink->setText(localizedString(QStringLiteral("DodozeSupport")));
}

void HelpWindowController::selectRow(int row) {
  if (row < 0 || row >= numberOfRows()) return;
  mSelectedRow = row;
  if (mTableView->currentRow() != row) {
    const QSignalBlocker block(mTableView);
    mTableView->setCurrentRow(row);
  }
  for (int i = 0; i < mTableView->count(); ++i)
    mTableView->item(i)->setBackground(i == row ? QBrush(Colors::sharedInstance().customMediumGrey) : QBrush());
  QWidget* view = mHelpItems.at(row).view();
  setAndPinSubview(mContentView, view);
  view->show();
  // The topic's words, which Tab reaches to scroll them, read by the topic's title.
  mScrollView->setAccessibleName(mHelpItems.at(row).title());
  mScrollView->verticalScrollBar()->setValue(0);
}

QWidget* HelpWindowController::shownTopicView() const {
  return mSelectedRow >= 0 ? mHelpItems.at(mSelectedRow).view() : nullptr;
}

double HelpWindowController::heightOfRow(int row) const {
  if (row < 0 || row >= numberOfRows()) return 0;
  const QFontMetricsF metrics(mTableView->font());
  const double width = std::max(40, mTableView->minimumWidth() - 12);
  const double height =
      metrics.boundingRect(QRectF(0, 0, width, 10000), Qt::TextWordWrap, mHelpItems.at(row).title()).height() + 8;
  return std::isnan(height) ? kMinimumRowHeight : std::max(kMinimumRowHeight, height);
}

void HelpWindowController::antPairClicked() {
  web_links::openWebLink(web_links::urlFromSetting(client_settings::kAntTroubleshootingPageURLKey));
}

void HelpWindowController::sendLogsToDodozePressed() {
  const QString code = mProductSupportTextField->text().trimmed().toUpper();
  if (code.isEmpty()) {
    formatProductSupportVisibilities(2);
    return;
  }
  mProductSupportStatusLabel->hide();
  mProductSupportCheckImage->hide();
  mProductSupportWarningImage->hide();
  mSpinner->show();
  mProductSupportSubmitButton->setEnabled(false);
  mProductSupportTextField->clear();
  const double limit = platform::UserDefaults::standard().doubleForKey(client_settings::kProductSupportSendTimeoutKey);
  mSendTimeout.start(UIConstants::scaledMilliseconds(limit > 0 ? limit : 600.0));
  if (IPCServiceProtocol* service = mClient.service()) {
    service->sendLogsToProductSupportWithCode(code);
  } else {
    DLOG_WARN("Product Support logs: the service is not connected");
    formatProductSupportVisibilities(3);
  }
}

void HelpWindowController::sendLogsToProductSupportWithCodeComplete(qint32 status) {
  formatProductSupportVisibilities(status);
}

void HelpWindowController::formatProductSupportVisibilities(qint32 status) {
  mSendTimeout.stop();
  const Status* shown = statusFor(status);
  if (shown) {
    mProductSupportStatusLabel->setText(localizedString(QString::fromLatin1(shown->textKey)));
    mProductSupportStatusLabel->show();
    mProductSupportCheckImage->setVisible(shown->check);
    mProductSupportWarningImage->setVisible(!shown->check);
    DLOG_INFO("{}", shown->logLine);
  } else {
    mProductSupportStatusLabel->hide();
    mProductSupportCheckImage->hide();
    mProductSupportWarningImage->hide();
    DLOG_INFO("Product Support logs: default state");
  }
  mSpinner->hide();
  mProductSupportStatusLabel->updateGeometry();
  mProductSupportSubmitButton->setEnabled(true);
}
