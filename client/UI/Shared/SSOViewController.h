#pragma once
// The embedded sign-in page: the maker's sign-in service in a web view of its own (an
// off-the-record profile per page, so its cookies live in memory only and go with the page).
// It loads the page with a POST (Part of the configuration: the address and the body), watches
// the main frame's redirects for service tickets and, once it has as many distinct tickets as
// the configuration asks for, hides the page and hands the ticket collected last to the
// exchanger. It offers the retry and keychain alerts the sheets show for failed exchanges.
//
// Only https pages (and http pages on this computer) are loaded; new windows, and the maker's
// terms and privacy pages, open in the user's browser. No ticket, token or address query is
// logged.
//
// The web engine's headers stay inside this file's source: users include this header only.

#include "client/UI/Shared/SSOConfig.h"
#include "client/UI/Util/TicketCapture.h"
#include "platform/Error.h"

#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QStackedLayout;
class QWebEngineProfile;
class TicketExchanger;

class SSOViewController : public QWidget {
  Q_OBJECT

 public:
  // `profile`: the web profile of a window the page is a step of (not owned; it must outlive
  // the page); none: an off-the-record profile of the page's own.
  explicit SSOViewController(QWidget* parent = nullptr, QWebEngineProfile* profile = nullptr);
  ~SSOViewController() override;

  // Starts a showing of the page: no tickets yet, this exchanger (not owned) and configuration,
  // loaded with reauth.
  void loadSsoWidget(TicketExchanger* exchanger, std::shared_ptr<SSOConfig> config);
  // Loads the page; with reauth the sign-in service's cookies go first.
  void loadLoginUrlInWebView(bool reauth);

  // The alerts of a failed exchange (the unit id is for the log only). Nothing is shown when the
  // exchanger is cancelled. "Retry" shows the page again, loaded with reauth; "Cancel" ends the
  // sign-in with status 2 and the error.
  void displayKeychainErrorAlert(quint32 unitId, const std::optional<Error>& error);
  void displayRetryAlert(quint32 unitId, const std::optional<Error>& error);
  void runRetryAlert(const QString& titleKey, const QString& bodyKey, const std::optional<Error>& error);
  // The user cancels: the exchanger is marked cancelled and the delegate told status 2.
  void cancel();

  bool isSsoLoading() const { return mIsSsoLoading; }
  const TicketCapture& capture() const { return mCapture; }
  // With two or more tickets collected: the one the exchange does not use.
  QString extraTicket() const { return mCapture.extraTicket(); }
  const std::shared_ptr<SSOConfig>& ssoConfig() const { return mConfig; }
  // The web view, hidden while an exchange runs.
  QWidget* webView() const;
  bool isWebViewShown() const;
  QLabel* delayedLoadLabel() const { return mDelayedLoadLabel; }

  // Runs a script in the page's main world (tests fill the sign-in form with it).
  void runJavaScript(const QString& script);

  // How long a load runs before the label asking to wait shows (tests shorten it).
  static void setDelayedLoadMilliseconds(int milliseconds);

 signals:
  // The page finished a load (ok false: it failed).
  void pageLoaded(bool ok);
  // The exchange was handed the ticket.
  void exchangeStarted();

 private:
  class Page;
  friend class Page;
  struct Web;

  // A navigation of the page: the ticket capture for the main frame, then where it may go.
  bool acceptNavigation(const QUrl& address, bool isMainFrame);
  void ticketsComplete();
  void showWebView(bool shown);
  void scheduleDelayedLabel();
  void loadStarted();
  void loadFinished(bool ok);

  std::unique_ptr<Web> mWeb;
  QStackedLayout* mStack = nullptr;
  QWidget* mBusyView = nullptr;
  QProgressBar* mProgress = nullptr;
  QLabel* mDelayedLoadLabel = nullptr;
  TicketExchanger* mExchanger = nullptr;
  std::shared_ptr<SSOConfig> mConfig;
  TicketCapture mCapture;
  bool mIsSsoLoading = false;
  // A load of the sign-in page waiting for the end of the page's current load (with reauth or not).
  std::optional<bool> mDeferredLoadReauth;
  int mLoadGeneration = 0;
};
