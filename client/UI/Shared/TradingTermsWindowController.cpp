#include "client/UI/Shared/TradingTermsWindowController.h"

#include "client/UI/Util/PageLabels.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/util/LocaleHelper.h"
#include "platform/Log.h"

#include <QPushButton>

TradingTermsWindowController::TradingTermsWindowController(QWidget* parent) : QDialog(parent) {
  PageFrame frame(this, "TradingTermsWindowController", text("TradingTerms"));
  setModal(true);
  frame.margins(margin_set::kDialogEven);
  mTradingTerms = pageLabel(text("TradingTerms"), this, "tradingTerms", title_level::kDialog);
  frame.column()->addWidget(mTradingTerms);
  mTradingTermsInstructions = pageLabel(text("TradingTermsBody"), this, "tradingTermsInstructions", 0.0, true);
  mTradingTermsInstructions->setMinimumWidth(380);
  frame.column()->addWidget(mTradingTermsInstructions);
  mTradingTermsBtn = new LinkButton(text("TradingTerms"), this);
  mTradingTermsBtn->setObjectName(QStringLiteral("tradingTermsBtn"));
  mTradingTermsBtn->setAutoDefault(false);
  frame.column()->addWidget(mTradingTermsBtn, 0, Qt::AlignLeft);
  frame.column()->addSpacing(12);
  mDecline = frame.addButton(new QPushButton(text("Decline"), this), "decline");
  mDecline->setAutoDefault(false);
  mAccept = frame.addButton(new QPushButton(text("Accept"), this), "accept");
  mAccept->setDefault(true);

  connect(mTradingTermsBtn, &QPushButton::clicked, this, &TradingTermsWindowController::viewTradingTermsClicked);
  connect(mAccept, &QPushButton::clicked, this, &TradingTermsWindowController::accept);
  connect(mDecline, &QPushButton::clicked, this, &TradingTermsWindowController::cancel);
}

void TradingTermsWindowController::acceptedFor(const QString& locale, QWidget* asker, std::function<void()> accepted) {
  if (LocaleHelper::hyphenate(locale).value_or(QString()) == QLatin1String("en-US")) return accepted();
  auto* terms = new TradingTermsWindowController(asker ? asker->window() : nullptr);
  DialogRunner::shared().open(terms, asker, [accepted = std::move(accepted)](int code) {
    if (code != 0) accepted();
  });
}

void TradingTermsWindowController::accept() { closeWindowWithResult(1); }

void TradingTermsWindowController::cancel() { closeWindowWithResult(0); }

void TradingTermsWindowController::viewTradingTermsClicked() {
  DLOG_INFO("TradingTermsWindowController - View TradingTerms clicked");
  web_links::openWebLink(ServerUtil::dodozeBaseUrl().resolved(QUrl(QStringLiteral("shopterms"))));
}

void TradingTermsWindowController::closeWindowWithResult(int result) {
  DLOG_INFO("TradingTermsWindowController: close window with result: {}",
            result == 1 ? "NSOKButton" : "NSCancelButton");
  endDialog(this, result);
}
