#pragma once
// One licence agreement, read from its address into a web view with the page's fonts set to the
// program's normal text font. The page's own scripts do not run; the restyling runs in the
// program's script world after every finished load. Only https addresses (and http ones on this
// computer) are loaded; the agreement's links, and windows it asks for, open in the user's
// browser. The request carries the common client headers and "Accept-Language" with the
// system locale's identifier (de_DE). A load that fails (or ends with an empty page) shows, in the
// web view's place, that the agreement could not be loaded and a "Try Again" button; the
// agreement counts as shown (agreementShown) only once its page loaded with text.
//
// Opened through its door (doors::EulaPage: url and isFirstEula).

#include "client/UI/Shared/Doors/EulaDoors.h"

#include <QUrl>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

class EulaViewController : public QWidget, public AgreementView {
  Q_OBJECT
  // For the interface's driver and the scripted walks, which read a page's state by name.
  Q_PROPERTY(bool agreementShown READ agreementShown)

 public:
  EulaViewController(const QUrl& url, bool isFirstEula, QWidget* parent = nullptr);
  ~EulaViewController() override;

  // Cleared when loading fails.
  const QUrl& url() const { return mUrl; }
  bool isFirstEula() const { return mIsFirstEula; }
  const QString& defaultEulaText() const { return mDefaultEulaText; }
  const QString& defaultFontFamily() const { return mDefaultFontFamily; }
  qint64 defaultFontSize() const { return mDefaultFontSize; }
  // The space above the web view: none on the window's first page.
  int topSpacing() const;
  bool isLoading() const;
  // The agreement's text is on screen (its page loaded, with text).
  bool agreementShown() const override { return mShown; }
  void followLoads(QObject* receiver, std::function<void()> ended) override;
  // The error shown in the web view's place after a failed load, and its retry.
  QWidget* loadError() const { return mError; }
  QPushButton* retryButton() const { return mRetry; }
  // Loads the agreement again (the retry).
  void reload();
  QWidget* webView() const;
  // The restyling of a load, as run in the page.
  QString restyleScript() const;
  // Runs a script in the program's world of the page; the result goes to `done`.
  void evaluate(const QString& script, std::function<void(const QVariant&)> done);

  // Detaches the page from its load callbacks; called when the agreement window closes.
  void windowWillClose() override;

 signals:
  void loadFinished(bool ok);

 private:
  struct Web;
  void finished(bool ok);
  void load();
  void failed();

  std::unique_ptr<Web> mWeb;
  QUrl mUrl;
  QUrl mRequestedUrl;
  bool mShown = false;
  QWidget* mError = nullptr;
  QLabel* mErrorText = nullptr;
  QPushButton* mRetry = nullptr;
  bool mIsFirstEula;
  QString mDefaultEulaText;
  QString mDefaultFontFamily;
  qint64 mDefaultFontSize = 0;
  QVBoxLayout* mLayout = nullptr;
  QProgressBar* mProgress = nullptr;
};
