#pragma once
// One licence agreement, read from its address into a text browser. Agreements are documents
// to read: the page is fetched through the request layer (https only, or http on the computer
// itself; the system's certificate checks; at most 2 MiB), shown without remote images, style
// sheets or scripts, and its links open in the user's browser, http(s) links only.

#include "platform/Error.h"

#include <QTextBrowser>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class ServerRequest;

class AgreementBrowser final : public QTextBrowser {
  Q_OBJECT

 public:
  explicit AgreementBrowser(QWidget* parent = nullptr);
  // Nothing is loaded from outside the document: no images, no style sheets.
  QVariant loadResource(int type, const QUrl& name) override;
};

class EulaViewController : public QWidget {
  Q_OBJECT

 public:
  static constexpr qint64 kMaximumPageBytes = 2 * 1024 * 1024;

  EulaViewController(const QUrl& url, bool isFirstEula, QWidget* parent = nullptr);
  ~EulaViewController() override;

  const QUrl& url() const { return mUrl; }
  bool isFirstEula() const { return mIsFirstEula; }
  AgreementBrowser* browser() const { return mBrowser; }
  bool isLoaded() const { return mLoaded; }
  const std::optional<Error>& loadError() const { return mError; }
  // Stops loading; called when the agreement window closes.
  void windowWillClose();

  // Whether agreements may be read from this address.
  static bool isAllowedAgreementUrl(const QUrl& url);
  // Whether a link of an agreement may be opened.
  static bool isAllowedLink(const QUrl& url);
  // How links are opened (the user's browser; tests record).
  static void setLinkOpener(std::function<void(const QUrl&)> opener);

 signals:
  void loadFinished(bool ok);

 private:
  void showPage(const QString& html);
  void showFailure(const Error& error);

  QUrl mUrl;
  bool mIsFirstEula;
  AgreementBrowser* mBrowser = nullptr;
  std::shared_ptr<ServerRequest> mRequest;
  bool mLoaded = false;
  std::optional<Error> mError;
};
