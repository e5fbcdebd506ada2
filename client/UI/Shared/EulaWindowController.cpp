#include "client/UI/Shared/EulaWindowController.h"

#include "client/UI/Shared/Doors/EulaDoors.h"
#include "client/UI/Shared/EulaAgent.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

EulaWindowController::EulaWindowController(const QList<QUrl>& eulaUrls, ServiceClient& client, EulaAgent& agent,
                                           QWidget* parent)
    : QDialog(parent), mEulaUrls(eulaUrls), mClient(client), mEulaAgent(agent) {
  PageFrame frame(this, "EulaWindowController", localizedString(QStringLiteral("LicenseAgreements")));
  resize(640, 560);
  frame.margins(margin_set::kWindow);
  mTitle = frame.title(localizedString(QStringLiteral("LicenseAgreements")), nullptr, title_level::kPage);
  setBoldFont(mTitle);
  mPageDescription = frame.message(localizedString(QStringLiteral("EulaReview")), nullptr);
  mTableView = new QScrollArea(this);
  // Tab goes to the agreements themselves, each scrolled by its own keys.
  scrollsItsControls(mTableView);
  mTableView->setWidgetResizable(true);
  mTableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* rows = new QWidget(mTableView);
  mRows = new QVBoxLayout(rows);
  mRows->setContentsMargins(0, 0, 0, 0);
  mRows->setSpacing(0);
  for (int i = 0; i < mEulaUrls.size(); ++i) {
    // The agreement pages are the web part's ("EulaViewController").
    QWidget* page = doors::open<doors::EulaPage>(PageContext{}, {.url = mEulaUrls.at(i), .isFirstEula = i == 0});
    if (!page) continue;
    page->setParent(rows);
    if (auto* agreement = dynamic_cast<AgreementView*>(page))
      agreement->followLoads(this, [this] { updateAcceptButton(); });
    mEulaViews << page;
    mRows->addWidget(page);
  }
  mRows->addStretch(1);
  mTableView->setWidget(rows);
  frame.column()->addWidget(mTableView, 1);
  mCancelButton = frame.addButton(new QPushButton(localizedString(QStringLiteral("Cancel")), this), nullptr);
  mAcceptButton = frame.addButton(new QPushButton(localizedString(QStringLiteral("Accept")), this), nullptr);
  mAcceptButton->setDefault(true);
  // Cancel with the keyboard on it (where the keyboard goes when a page's Try Again goes away)
  // does not take the default: Return accepts the agreements once they are shown.
  mCancelButton->setAutoDefault(false);
  connect(mAcceptButton, &QPushButton::clicked, this, &EulaWindowController::acceptEula);
  connect(mCancelButton, &QPushButton::clicked, this, &EulaWindowController::cancelEula);
  updateAcceptButton();
}

QWidget* EulaWindowController::itemForRow(int row) const {
  return row >= 0 && row < mEulaViews.size() ? mEulaViews.at(row) : nullptr;
}

int EulaWindowController::heightOfRow() const {
  const int height = mTableView->viewport()->height();
  return mEulaViews.size() <= 1 ? height : height / 2;
}

void EulaWindowController::layOutRows() {
  const int height = heightOfRow();
  for (QWidget* page : mEulaViews) page->setFixedHeight(height);
}

void EulaWindowController::updateAcceptButton() {
  bool shown = !mEulaViews.isEmpty();
  // A test's stand-in for the page (PlaceholderPage) stands for a page that has shown its text.
  for (const QWidget* page : std::as_const(mEulaViews)) {
    const auto* agreement = dynamic_cast<const AgreementView*>(page);
    shown = shown && (agreement ? agreement->agreementShown() : qobject_cast<const PlaceholderPage*>(page) != nullptr);
  }
  mAcceptButton->setEnabled(shown);
}

void EulaWindowController::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  layOutRows();
}

void EulaWindowController::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  layOutRows();
}

void EulaWindowController::acceptEula() {
  mEulaAgent.acceptEulas(mEulaUrls);
  closeWithReturnCode(1);
}

void EulaWindowController::cancelEula() { closeWithReturnCode(0); }

void EulaWindowController::closeWithReturnCode(int code) {
  for (QWidget* page : mEulaViews)
    if (auto* agreement = dynamic_cast<AgreementView*>(page)) agreement->windowWillClose();
  endDialog(this, code);
}
