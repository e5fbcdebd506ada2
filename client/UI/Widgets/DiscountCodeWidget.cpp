#include "client/UI/Widgets/DiscountCodeWidget.h"

#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/ErrorButton.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

QString maskedDiscountCode(const QString& code) {
  if (code.size() <= 4) return QString(code.size(), QLatin1Char('*'));
  return QString(code.size() - 4, QLatin1Char('*')) + code.right(4);
}

namespace {

// Runs `work` on the main thread later, whatever thread the owner answered on.
void onMainQueue(std::function<void()> work) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

}  // namespace

DiscountCodeWidget::DiscountCodeWidget(const QString& label, const QString& actionLabel,
                                       DiscountCodeWidgetProtocol* delegate, QWidget* parent)
    : QWidget(parent), mActionLabel(actionLabel), mDelegate(delegate) {
  setObjectName(QStringLiteral("DiscountCodeWidget"));
  if (auto* object = dynamic_cast<QObject*>(delegate)) {
    mDelegateObject = object;
    mDelegateIsObject = true;
  }
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  mDiscountLabel = new QLabel(label, this);
  mDiscountLabel->setObjectName(QStringLiteral("discountLabel"));
  mDiscountLabel->setTextFormat(Qt::PlainText);
  layout->addWidget(mDiscountLabel);
  mDiscountInput = new ReportFocusTextField(this);
  mDiscountInput->setObjectName(QStringLiteral("discountInput"));
  mDiscountInput->setMinimumWidth(180);
  // The label beside the field names it for a screen reader.
  mDiscountLabel->setBuddy(mDiscountInput);
  layout->addWidget(mDiscountInput, 1);
  mErrorButton = new ErrorButton(this);
  mErrorButton->setObjectName(QStringLiteral("errorButton"));
  mErrorButton->setErrorText(localizedString(QStringLiteral("InvalidDiscountCode")));
  mErrorButton->hide();
  layout->addWidget(mErrorButton);
  mApplyButton = new QPushButton(mActionLabel, this);
  mApplyButton->setObjectName(QStringLiteral("applyButton"));
  layout->addWidget(mApplyButton);
  layout->addStretch(1);

  connect(mApplyButton, &QPushButton::clicked, this, &DiscountCodeWidget::applyButtonPressed);
  connect(mDiscountInput, &QLineEdit::returnPressed, this, &DiscountCodeWidget::applyButtonPressed);
  mDiscountInput->setFocusDelegate(this);
}

DiscountCodeWidget::~DiscountCodeWidget() { mDiscountInput->setFocusDelegate(nullptr); }

DiscountCodeWidgetProtocol* DiscountCodeWidget::delegate() const {
  if (mDelegateIsObject && !mDelegateObject) return nullptr;
  return mDelegate;
}

void DiscountCodeWidget::applyButtonPressed() {
  if (mUpdatingDiscountCodes) return;
  DiscountCodeWidgetProtocol* owner = delegate();
  if (mDiscountCode) {
    if (!owner) return;
    mUpdatingDiscountCodes = true;
    mErrorButton->hide();
    QPointer<DiscountCodeWidget> self(this);
    owner->discountCodeRemovedWithBlock([self](bool success) {
      onMainQueue([self, success] {
        if (self) self->removed(success);
      });
    });
    return;
  }
  const QString code = mDiscountInput->text();  // as typed: no trimming
  if (code.isEmpty() || !owner) return;
  mUpdatingDiscountCodes = true;
  mErrorButton->hide();
  mDiscountInput->setEnabled(false);
  QPointer<DiscountCodeWidget> self(this);
  owner->codeAdded(code, [self, code](bool success, unsigned kind) {
    onMainQueue([self, code, success, kind] {
      if (self) self->added(code, success, kind);
    });
  });
}

void DiscountCodeWidget::added(const QString& code, bool success, unsigned kind) {
  if (!success) {
    DLOG_INFO("DiscountCodeWidget - network error or invalid discount/voucher code: {}", maskedDiscountCode(code));
    mDiscountInput->setEnabled(true);
    mErrorButton->show();
    mErrorButton->showPopover();
  } else if (kind == kDiscountCodeKindDiscount) {
    DLOG_INFO("DiscountCodeWidget - successfully added discount code: {}", maskedDiscountCode(code));
    mDiscountCode = code;
    mApplyButton->setText(localizedString(QStringLiteral("Remove")));
  } else if (kind == kDiscountCodeKindVoucher) {
    DLOG_INFO("DiscountCodeWidget - successfully added voucher code: {}", maskedDiscountCode(code));
    reset();
  }
  mUpdatingDiscountCodes = false;
}

void DiscountCodeWidget::removed(bool success) {
  const QString code = mDiscountCode.value_or(QString());
  if (success) {
    DLOG_INFO("DiscountCodeWidget - successfully removed discount code: {}", maskedDiscountCode(code));
    reset();
  } else {
    DLOG_INFO("DiscountCodeWidget - failed to remove discount code: {}", maskedDiscountCode(code));
  }
  mUpdatingDiscountCodes = false;
}

void DiscountCodeWidget::reset() {
  mDiscountCode.reset();
  mDiscountInput->setEnabled(true);
  mDiscountInput->clear();
  mApplyButton->setText(mActionLabel);
}

void DiscountCodeWidget::gotFocus(ReportFocusTextField* field) {
  if (field == mDiscountInput) mErrorButton->hide();
}
