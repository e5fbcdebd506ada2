#pragma once
// The discount-code field of the purchase pages: a caption, the code field, an apply button and
// an error icon. The widget knows nothing of prices: it hands the typed code to its owner, which
// answers whether the code was taken and what kind it was (a discount code stays applied, a
// voucher is used up at once). While a code is applied the field is locked and the button
// removes it. One request to the owner at a time; the owner may answer from any thread.
//
// Codes are secrets of the customer: they are logged masked (maskedDiscountCode).

#include "client/UI/Widgets/Buttons.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class ErrorButton;
class QLabel;
class QPushButton;

// What kind of code the owner took.
enum DiscountCodeKind : unsigned {
  kDiscountCodeKindDiscount = 0,  // stays applied
  kDiscountCodeKindVoucher = 1,   // redeemed at once; the field is cleared
};

class DiscountCodeWidgetProtocol {
 public:
  using AddedBlock = std::function<void(bool success, unsigned kind)>;
  using RemovedBlock = std::function<void(bool success)>;
  virtual ~DiscountCodeWidgetProtocol() = default;
  // Apply or redeem the code; `block` exactly once, from any thread.
  virtual void codeAdded(const QString& code, AddedBlock block) = 0;
  // Drop the applied code; `block` exactly once, from any thread.
  virtual void discountCodeRemovedWithBlock(RemovedBlock block) = 0;
};

// A code as the log may show it: its last four characters at most, the rest starred.
QString maskedDiscountCode(const QString& code);

class DiscountCodeWidget : public QWidget, public ReportFocusDelegate {
  Q_OBJECT

 public:
  // `label` and `actionLabel` are texts already made; the owner is held weakly (its QObject).
  DiscountCodeWidget(const QString& label, const QString& actionLabel, DiscountCodeWidgetProtocol* delegate,
                     QWidget* parent = nullptr);
  ~DiscountCodeWidget() override;

  const std::optional<QString>& discountCode() const { return mDiscountCode; }
  bool updatingDiscountCodes() const { return mUpdatingDiscountCodes; }

  void applyButtonPressed();
  // The code field gained focus: the error icon goes.
  void gotFocus(ReportFocusTextField* field) override;

  ReportFocusTextField* discountInput() const { return mDiscountInput; }
  QPushButton* applyButton() const { return mApplyButton; }
  ErrorButton* errorButton() const { return mErrorButton; }
  QLabel* discountLabel() const { return mDiscountLabel; }

 private:
  DiscountCodeWidgetProtocol* delegate() const;
  void added(const QString& code, bool success, unsigned kind);
  void removed(bool success);
  void reset();

  QString mActionLabel;
  DiscountCodeWidgetProtocol* mDelegate = nullptr;
  QPointer<QObject> mDelegateObject;
  bool mDelegateIsObject = false;
  std::optional<QString> mDiscountCode;
  bool mUpdatingDiscountCodes = false;

  QLabel* mDiscountLabel = nullptr;
  ReportFocusTextField* mDiscountInput = nullptr;
  QPushButton* mApplyButton = nullptr;
  ErrorButton* mErrorButton = nullptr;
};
