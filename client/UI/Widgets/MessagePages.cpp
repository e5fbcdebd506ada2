#include "client/UI/Widgets/MessagePages.h"

#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/Colors.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <utility>

// ---- PageFrame (client/UI/Widgets/PageFrame.h)

PageFrame::PageFrame(QWidget* page, const char* objectName, const QString& windowTitle)
    : mPage(page), mColumn(new QVBoxLayout(page)) {
  page->setObjectName(QString::fromLatin1(objectName));
  if (!windowTitle.isNull()) page->setWindowTitle(windowTitle);
}

PageFrame& PageFrame::margins(const QMargins& set) {
  mColumn->setContentsMargins(set);
  return *this;
}

namespace {
QLabel* frameLabel(const QString& text, const char* objectName, Qt::TextFormat format, QVBoxLayout* column,
                   QWidget* parent) {
  auto* label = new QLabel(text, parent);
  if (objectName) label->setObjectName(QString::fromLatin1(objectName));
  if (format != Qt::AutoText) label->setTextFormat(format);
  column->addWidget(label);
  return label;
}
}  // namespace

QLabel* PageFrame::title(const QString& text, const char* objectName, double level, Qt::TextFormat format) {
  QLabel* label = frameLabel(text, objectName, format, mColumn, mPage);
  if (level != 1.0) {
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * level);
    label->setFont(font);
  }
  return label;
}

QLabel* PageFrame::message(const QString& text, const char* objectName, Qt::TextFormat format) {
  QLabel* label = frameLabel(text, objectName, format, mColumn, mPage);
  label->setWordWrap(true);
  return label;
}

QHBoxLayout* PageFrame::buttonRow() {
  if (!mButtonRow) {
    mButtonRow = new QHBoxLayout;
    mButtonRow->addStretch(1);
    mColumn->addLayout(mButtonRow);
  }
  return mButtonRow;
}

QPushButton* PageFrame::addButton(QPushButton* button, const char* objectName, std::optional<int> endCode) {
  if (objectName) button->setObjectName(QString::fromLatin1(objectName));
  buttonRow()->addWidget(button);
  if (endCode) {
    QWidget* page = mPage;
    QObject::connect(button, &QPushButton::clicked, page, [page, code = *endCode] { endDialog(page, code); });
  }
  return button;
}

QPushButton* PageFrame::addCancelButton(QPushButton* button, const char* objectName, std::optional<int> endCode) {
  QHBoxLayout* row = buttonRow();
  addButton(button, objectName, endCode);
  row->removeWidget(button);
  int stretch = 0;
  while (stretch < row->count() && !row->itemAt(stretch)->spacerItem()) ++stretch;
  row->insertWidget(stretch + 1, button);
  return button;
}

void PageFrame::ensureStateWidgets() {
  if (mSpinner) return;
  // Under the message: just above the row of buttons, or at the foot while there is no row.
  const int at = mButtonRow ? mColumn->indexOf(mButtonRow) : mColumn->count();
  mSpinner = busySpinner(mPage, "busySpinner");
  mSpinner->setAccessibleName(localizedString(QStringLiteral("LoadingTitle")));
  mSpinner->hide();
  mError = new QLabel(mPage);
  mError->setObjectName(QStringLiteral("errorLabel"));
  mError->setTextFormat(Qt::PlainText);
  mError->setWordWrap(true);
  QPalette palette = mError->palette();
  palette.setColor(QPalette::WindowText, Colors::asText(Colors::sharedInstance().red));
  mError->setPalette(palette);
  mError->hide();
  mColumn->insertWidget(at, mError);
  mColumn->insertWidget(at, mSpinner);
}

void PageFrame::setBusy(bool busy) {
  ensureStateWidgets();
  mBusy = busy;
  mSpinner->setVisible(busy);
  if (!busy) {
    for (const QPointer<QWidget>& widget : std::exchange(mDisabledWhileBusy, {}))
      if (widget) widget->setEnabled(true);
    return;
  }
  mError->hide();
  for (int i = 0; mButtonRow && i < mButtonRow->count(); ++i) {
    QWidget* widget = mButtonRow->itemAt(i)->widget();
    if (!widget || !widget->isEnabled()) continue;
    widget->setEnabled(false);
    mDisabledWhileBusy.append(widget);
  }
}

void PageFrame::showError(const QString& text) {
  ensureStateWidgets();
  mError->setText(text);
  mError->setVisible(!text.isEmpty());
}

// ---- The message pages, on the frame

namespace {

// Title and message over the frame's row of buttons.
PageFrame messageFrame(QWidget* page, const char* objectName, const QString& title, const QString& message) {
  // The window that shows the page is titled with it.
  PageFrame frame(page, objectName, title);
  page->resize(420, 180);
  frame.margins(margin_set::kMessageColumn);
  frame.column()->setSpacing(12);
  QLabel* titleLabel = frame.title(title, "titleLabel", title_level::kMessage, Qt::PlainText);
  setBoldFont(titleLabel);
  frame.column()->setStretchFactor(frame.message(message, "messageLabel", Qt::PlainText), 1);
  return frame;
}

}  // namespace

SingleOptionMessageViewController::SingleOptionMessageViewController(const QString& titleText,
                                                                     const QString& messageText,
                                                                     const QString& buttonTitleText, QWidget* parent)
    : QWidget(parent) {
  PageFrame frame = messageFrame(this, "SingleOptionMessageViewController", titleText, messageText);
  mButton = frame.addButton(new PrimaryButton(buttonTitleText, this), "button");
  mButton->setMinimumWidth(85);
  connect(mButton, &QPushButton::clicked, this, &SingleOptionMessageViewController::buttonClicked);
}

void SingleOptionMessageViewController::buttonClicked() { endDialog(this, 0); }

MultiOptionMessageViewController::MultiOptionMessageViewController(const QString& titleText, const QString& messageText,
                                                                   const QString& primaryButtonTitleText,
                                                                   const QString& secondaryButtonTitleText,
                                                                   QWidget* parent)
    : QWidget(parent) {
  PageFrame frame = messageFrame(this, "MultiOptionMessageViewController", titleText, messageText);
  mSecondaryButton = frame.addButton(new MinWidthButton(secondaryButtonTitleText, this), "secondaryButton");
  mPrimaryButton = frame.addButton(new PrimaryButton(primaryButtonTitleText, this), "primaryButton");
  mPrimaryButton->setMinimumWidth(85);
  connect(mPrimaryButton, &QPushButton::clicked, this, &MultiOptionMessageViewController::primaryButtonClicked);
  connect(mSecondaryButton, &QPushButton::clicked, this, &MultiOptionMessageViewController::secondaryButtonClicked);
}

void MultiOptionMessageViewController::primaryButtonClicked() { endDialog(this, kPrimaryCode); }

void MultiOptionMessageViewController::secondaryButtonClicked() { endDialog(this, kSecondaryCode); }
