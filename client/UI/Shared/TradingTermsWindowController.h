#pragma once
// The terms of sale outside the US store: a heading, an explanation, a button that opens the
// store's terms in the browser, Accept (1) and Decline (0). It remembers nothing: the purchase
// asks again every time.

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

class TradingTermsWindowController : public QDialog {
  Q_OBJECT

 public:
  explicit TradingTermsWindowController(QWidget* parent = nullptr);

  // The purchase of a store of `locale` goes on: at once in the US store, else once the user has
  // accepted the terms (while `asker` lives; the row or page that buys is gone, so is its
  // purchase).
  static void acceptedFor(const QString& locale, QWidget* asker, std::function<void()> accepted);

  void accept() override;
  void cancel();
  void viewTradingTermsClicked();
  void closeWindowWithResult(int result);

  QLabel* tradingTerms() const { return mTradingTerms; }
  QLabel* tradingTermsInstructions() const { return mTradingTermsInstructions; }
  QPushButton* tradingTermsBtn() const { return mTradingTermsBtn; }
  QPushButton* acceptButton() const { return mAccept; }
  QPushButton* declineButton() const { return mDecline; }

 protected:
  void reject() override { cancel(); }

 private:
  QLabel* mTradingTerms = nullptr;
  QLabel* mTradingTermsInstructions = nullptr;
  QPushButton* mTradingTermsBtn = nullptr;
  QPushButton* mAccept = nullptr;
  QPushButton* mDecline = nullptr;
};
