#include "client/UI/Shared/ConsentWindows.h"

#include "client/IPC/FunctionListener.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/Colors.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>

void openConsentLink(const QUrl& url) {
  if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty()) {
    if (!url.isEmpty()) DLOG_WARN("A consent link was not opened: not an https address");
    return;
  }
  web_links::openWebLink(url);
}

// A consent link: underlined, in a blue that stands out on the desktop's window colour.
QString linkStyle() {
  return QStringLiteral("QPushButton { color: %1; text-decoration: underline; border: 0; }")
      .arg(Colors::asText(QColor(0x0a, 0x5e, 0xb0)).name());
}

QWidget* makeConsentLoadingView(QWidget* parent) {
  auto* view = new QWidget(parent);
  auto* layout = new QVBoxLayout(view);
  layout->addStretch();
  auto* spinner = busySpinner(view, "spinner");
  spinner->setMaximumWidth(160);
  layout->addWidget(spinner, 0, Qt::AlignHCenter);
  layout->addStretch();
  return view;
}

ConsentFrame makeConsentFrame(QWidget* window) {
  ConsentFrame frame;
  frame.stack = new QStackedLayout(window);
  frame.loadingView = makeConsentLoadingView(window);
  frame.contentView = new QWidget(window);
  frame.column = new QVBoxLayout(frame.contentView);
  frame.column->setContentsMargins(margin_set::kDialog);
  frame.stack->addWidget(frame.loadingView);
  frame.stack->addWidget(frame.contentView);
  return frame;
}

QLabel* makeConsentTextLabel(QWidget* parent, bool bold) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  if (bold) {
    setBoldFont(label, title_level::kMessage);
  }
  return label;
}

// ---- One consent

ConsentModalWindowController::ConsentModalWindowController(quint32 unitId, ServiceClient& client,
                                                           ConsentType consentType, ConsentState consentState,
                                                           QWidget* parent)
    : QDialog(parent),
      mUnitId(unitId),
      mClient(client),
      mConsentType(consentType),
      mConsentState(consentState),
      mReplies(std::make_shared<FunctionListener>(this)),
      mListening(client, mReplies) {
  setObjectName(QStringLiteral("ConsentModalWindowController"));
  setWindowTitle(localizedString(QStringLiteral("DataSharingWindowTitle")));
  resize(520, 420);
  mFrame = makeConsentFrame(this);
  QVBoxLayout* content = mFrame.column;
  mHeader = makeConsentTextLabel(mFrame.contentView, true);
  mBody = makeConsentTextLabel(mFrame.contentView);
  mLink = new QPushButton(mFrame.contentView);
  mLink->setFlat(true);
  mLink->setCursor(Qt::PointingHandCursor);
  mLink->setStyleSheet(linkStyle());
  content->addWidget(mHeader);
  content->addWidget(mBody);
  content->addWidget(mLink, 0, Qt::AlignLeft);
  content->addStretch(1);
  mSecondaryButton = new QPushButton(mFrame.contentView);
  mPrimaryButton = new QPushButton(mFrame.contentView);
  mOkButton = new QPushButton(mFrame.contentView);
  mPrimaryButton->setDefault(true);
  addButtonRow(content, {}, {mSecondaryButton, mPrimaryButton, mOkButton});
  connect(mPrimaryButton, &QPushButton::clicked, this, &ConsentModalWindowController::primaryButtonClicked);
  connect(mSecondaryButton, &QPushButton::clicked, this, &ConsentModalWindowController::secondaryButtonClicked);
  connect(mOkButton, &QPushButton::clicked, this, &ConsentModalWindowController::okButtonClicked);
  connect(mLink, &QPushButton::clicked, this, &ConsentModalWindowController::linkClicked);

  mReplies->onGetContentComplete = [this](const GetConsentContentResponse& response,
                                          const std::optional<Error>& error) {
    if (response.consentType != mConsentType && !error) return;
    if (error) return showErrorWithResponse(0);
    showContentFromResponse(response);
  };
  mReplies->onSetConsentComplete = [this](const SetConsentResponse& response, const std::optional<Error>& error) {
    if (response.unitId != mUnitId || response.consentType != mConsentType) return;
    showLoading(false);
    if (response.success && !error) {
      endDialog(this, 1);
      return;
    }
    showErrorWithResponse(1);
  };
  mListening.start();
  showLoading(true);
  if (IPCServiceProtocol* service = mClient.service())
    service->getContent(GetConsentContentRequest{mConsentState, mConsentType});
}

ConsentModalWindowController::~ConsentModalWindowController() = default;

bool ConsentModalWindowController::isLoading() const { return mFrame.stack->currentWidget() == mFrame.loadingView; }

void ConsentModalWindowController::showLoading(bool loading) {
  mFrame.stack->setCurrentWidget(loading ? mFrame.loadingView : mFrame.contentView);
}

void ConsentModalWindowController::showContentFromResponse(const GetConsentContentResponse& response) {
  showLoading(false);
  mOkButton->hide();
  mHeader->setText(response.headline);
  QStringList paragraphs;
  for (const ConsentCopy& copy : response.content) paragraphs << copy.body;
  mBody->setText(paragraphs.join(QStringLiteral("\r\n\r\n")));
  mPrimaryButton->setText(response.primaryResponseText);
  mSecondaryButton->setText(response.secondaryResponseText);
  mPrimaryButton->show();
  mSecondaryButton->show();
  const ConsentLink link = response.links.value(0);
  mLink->setText(link.text);
  mLink->setVisible(!link.text.isEmpty());
  mUrl = link.url;
  mVersion = response.version;
  mLocaleCode = response.localeCode;
}

void ConsentModalWindowController::showErrorWithResponse(int code) {
  showLoading(false);
  mHeader->setText(localizedString(QStringLiteral("ServerUnavailableTitle")));
  mBody->setText(localizedString(QStringLiteral("ServerUnavailableConsentBody")));
  mPrimaryButton->hide();
  mSecondaryButton->hide();
  mLink->hide();
  mOkButton->setText(localizedString(QStringLiteral("OkButton")));
  mOkButton->show();
  mOkButton->setDefault(true);
  mErrorResponse = code;
}

void ConsentModalWindowController::primaryButtonClicked() {
  if (mConsentState == kConsentStateGranted) {
    endDialog(this, 0);
    return;
  }
  showLoading(true);
  setConsent(true);
}

void ConsentModalWindowController::secondaryButtonClicked() {
  showLoading(true);
  setConsent(false);
}

void ConsentModalWindowController::okButtonClicked() { endDialog(this, mErrorResponse); }

void ConsentModalWindowController::linkClicked() { openConsentLink(mUrl); }

void ConsentModalWindowController::setConsent(bool consented) {
  SetConsentRequest request;
  request.unitId = mUnitId;
  request.consentType = mConsentType;
  request.consented = consented;
  request.version = mVersion;
  request.localeCode = mLocaleCode;
  if (IPCServiceProtocol* service = mClient.service()) service->setConsent(request);
}

// ---- Several consents

ConsentItemTableCellView::ConsentItemTableCellView(const QString& headline, const QString& linkText, const QUrl& url,
                                                   QWidget* parent)
    : QWidget(parent), mUrl(url) {
  setObjectName(QStringLiteral("ConsentItemCellView"));
  setFixedHeight(MultipleConsentWindowController::kRowHeight);
  auto* layout = new QHBoxLayout(this);
  mCheckBox = new QCheckBox(this);
  layout->addWidget(mCheckBox, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  mHeadline = makeConsentTextLabel(this);
  mLink = new QPushButton(linkText, this);
  mLink->setFlat(true);
  mLink->setCursor(Qt::PointingHandCursor);
  mLink->setStyleSheet(linkStyle());
  mHeadline->setText(headline);
  mHeadline->setBuddy(mCheckBox);
  texts->addWidget(mHeadline);
  texts->addWidget(mLink, 0, Qt::AlignLeft);
  layout->addLayout(texts, 1);
  // The row's flag flips with each click; it is not read from the box.
  connect(mCheckBox, &QCheckBox::clicked, this, [this] {
    mAccepted = !mAccepted;
    emit acceptedChanged();
  });
  connect(mLink, &QPushButton::clicked, this, [this] { openConsentLink(mUrl); });
}

MultipleConsentWindowController::MultipleConsentWindowController(quint32 unitId, ServiceClient& client,
                                                                 QList<ConsentPromptPair> consentPairs, QWidget* parent)
    : QDialog(parent),
      mUnitId(unitId),
      mClient(client),
      mConsentPairs(std::move(consentPairs)),
      mReplies(std::make_shared<FunctionListener>(this)),
      mListening(client, mReplies) {
  setObjectName(QStringLiteral("MultipleConsentWindowController"));
  setWindowTitle(fillText(QStringLiteral("PrivacyPolicy"), {QStringLiteral("Dodoze")}));
  resize(560, 380);
  mFrame = makeConsentFrame(this);
  QVBoxLayout* content = mFrame.column;
  mConsentTitle = makeConsentTextLabel(mFrame.contentView, true);
  mConsentTitle->setText(fillText(QStringLiteral("PrivacyPolicy"), {QStringLiteral("Dodoze")}));
  content->addWidget(mConsentTitle);
  auto* scroll = plainScrollArea(mFrame.contentView);
  auto* rows = new QWidget(scroll);
  mTable = new QVBoxLayout(rows);
  mTable->setContentsMargins(0, 0, 0, 0);
  mTable->addStretch();
  scroll->setWidget(rows);
  content->addWidget(scroll, 1);
  mCancelButton = new QPushButton(localizedString(QStringLiteral("Cancel")), mFrame.contentView);
  mContinueButton = new QPushButton(localizedString(QStringLiteral("Continue")), mFrame.contentView);
  mContinueButton->setEnabled(false);
  mContinueButton->setDefault(true);
  addButtonRow(content, {}, {mCancelButton, mContinueButton});
  connect(mContinueButton, &QPushButton::clicked, this, &MultipleConsentWindowController::continueClicked);
  connect(mCancelButton, &QPushButton::clicked, this, &MultipleConsentWindowController::cancelClicked);
  mNumberOfConsentsToSet = mConsentPairs.size();

  mReplies->onGetContentComplete = [this](const GetConsentContentResponse& response, const std::optional<Error>&) {
    textArrived(response);
  };
  mReplies->onSetConsentComplete = [this](const SetConsentResponse& response, const std::optional<Error>& error) {
    storeAnswered(response, error);
  };
  mListening.start();
  showLoading(true);
  for (const ConsentPromptPair& pair : mConsentPairs) mPendingConsentRequests << pair.consentType;
  if (IPCServiceProtocol* service = mClient.service())
    for (const ConsentPromptPair& pair : mConsentPairs)
      service->getContent(GetConsentContentRequest{pair.consentState, pair.consentType});
}

MultipleConsentWindowController::~MultipleConsentWindowController() = default;

bool MultipleConsentWindowController::isLoading() const { return mFrame.stack->currentWidget() == mFrame.loadingView; }

void MultipleConsentWindowController::showLoading(bool loading) {
  mFrame.stack->setCurrentWidget(loading ? mFrame.loadingView : mFrame.contentView);
}

void MultipleConsentWindowController::textArrived(const GetConsentContentResponse& response) {
  if (!mPendingConsentRequests.removeOne(response.consentType)) return;
  if (!response.content.isEmpty() && !response.links.isEmpty()) {
    auto* row = new ConsentItemTableCellView(response.content.first().body, response.links.first().text,
                                             response.links.first().url, mFrame.contentView);
    connect(row, &ConsentItemTableCellView::acceptedChanged, this,
            [this] { mContinueButton->setEnabled(checkIfAllAccepted()); });
    mTable->insertWidget(mTable->count() - 1, row);
    mRows << row;
  }
  if (!mPendingConsentRequests.isEmpty()) return;
  if (mRows.isEmpty()) {
    endDialog(this, 0);
    return;
  }
  mVersion = response.version;
  mLocaleCode = response.localeCode;
  showLoading(false);
}

bool MultipleConsentWindowController::checkIfAllAccepted() const {
  return std::all_of(mRows.cbegin(), mRows.cend(), [](const ConsentItemTableCellView* row) { return row->accepted(); });
}

void MultipleConsentWindowController::continueClicked() {
  IPCServiceProtocol* service = mClient.service();
  for (const ConsentPromptPair& pair : mConsentPairs) {
    SetConsentRequest request;
    request.unitId = mUnitId;
    request.consentType = pair.consentType;
    request.consented = true;
    request.version = mVersion;
    request.localeCode = mLocaleCode;
    if (service) service->setConsent(request);
  }
  showLoading(true);
}

void MultipleConsentWindowController::cancelClicked() { endDialog(this, 0); }

void MultipleConsentWindowController::storeAnswered(const SetConsentResponse& response,
                                                    const std::optional<Error>& error) {
  if (response.unitId != mUnitId) return;
  if (std::none_of(mConsentPairs.cbegin(), mConsentPairs.cend(),
                   [&](const ConsentPromptPair& pair) { return pair.consentType == response.consentType; }))
    return;
  if (--mNumberOfConsentsToSet == 0) endDialog(this, response.success && !error ? 1 : 0);
}
