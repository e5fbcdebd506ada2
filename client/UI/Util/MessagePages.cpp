#include "client/UI/Util/MessagePages.h"

#include "client/UI/Widgets/Buttons.h"
#include "client/Util/WidgetHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Title and message over a row of buttons; the row is returned for the buttons.
QHBoxLayout* messageLayout(QWidget* page, const QString& title, const QString& message) {
  // The window that shows the page is titled with it.
  page->setWindowTitle(title);
  page->resize(420, 180);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 20, 0, 16);
  layout->setSpacing(12);
  auto* titleLabel = new QLabel(title, page);
  titleLabel->setObjectName(QStringLiteral("titleLabel"));
  titleLabel->setTextFormat(Qt::PlainText);
  QFont font = titleLabel->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.25);
  titleLabel->setFont(font);
  auto* messageLabel = new QLabel(message, page);
  messageLabel->setObjectName(QStringLiteral("messageLabel"));
  messageLabel->setTextFormat(Qt::PlainText);
  messageLabel->setWordWrap(true);
  layout->addWidget(titleLabel);
  layout->addWidget(messageLabel, 1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  layout->addLayout(row);
  return row;
}

}  // namespace

SingleOptionMessageViewController::SingleOptionMessageViewController(const QString& titleText,
                                                                     const QString& messageText,
                                                                     const QString& buttonTitleText, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("SingleOptionMessageViewController"));
  QHBoxLayout* row = messageLayout(this, titleText, messageText);
  mButton = new PrimaryButton(buttonTitleText, this);
  mButton->setObjectName(QStringLiteral("button"));
  mButton->setMinimumWidth(85);
  row->addWidget(mButton);
  connect(mButton, &QPushButton::clicked, this, &SingleOptionMessageViewController::buttonClicked);
}

void SingleOptionMessageViewController::buttonClicked() { endDialog(this, 0); }

MultiOptionMessageViewController::MultiOptionMessageViewController(const QString& titleText, const QString& messageText,
                                                                   const QString& primaryButtonTitleText,
                                                                   const QString& secondaryButtonTitleText,
                                                                   QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("MultiOptionMessageViewController"));
  QHBoxLayout* row = messageLayout(this, titleText, messageText);
  mSecondaryButton = new MinWidthButton(secondaryButtonTitleText, this);
  mSecondaryButton->setObjectName(QStringLiteral("secondaryButton"));
  mPrimaryButton = new PrimaryButton(primaryButtonTitleText, this);
  mPrimaryButton->setObjectName(QStringLiteral("primaryButton"));
  mPrimaryButton->setMinimumWidth(85);
  row->addWidget(mSecondaryButton);
  row->addWidget(mPrimaryButton);
  connect(mPrimaryButton, &QPushButton::clicked, this, &MultiOptionMessageViewController::primaryButtonClicked);
  connect(mSecondaryButton, &QPushButton::clicked, this, &MultiOptionMessageViewController::secondaryButtonClicked);
}

void MultiOptionMessageViewController::primaryButtonClicked() { endDialog(this, kPrimaryCode); }

void MultiOptionMessageViewController::secondaryButtonClicked() { endDialog(this, kSecondaryCode); }
