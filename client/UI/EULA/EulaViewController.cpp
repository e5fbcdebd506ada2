#include "client/UI/EULA/EulaViewController.h"

#include "client/UI/EULA/EulaErrors.h"
#include "client/Util/AppKitExtensions.h"
#include "core/Shared/Query/ServerRequest.h"
#include "platform/Log.h"

#include <QDesktopServices>
#include <QHostAddress>
#include <QImage>
#include <QPointer>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace {

std::function<void(const QUrl&)>& linkOpener() {
  static std::function<void(const QUrl&)> opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  return opener;
}

// The agreement page as text.
class AgreementPageQuery final : public ServerRequestDelegate {
 public:
  explicit AgreementPageQuery(QUrl url) : mUrl(std::move(url)) {}

  std::optional<URLRequest> createRequest(Error* error) override {
    if (!EulaViewController::isAllowedAgreementUrl(mUrl)) {
      eulaError(kEulaAddressRefusedError,
                QStringLiteral("Agreements are read over https only: %1").arg(mUrl.toString()))
          .assignTo(error);
      return std::nullopt;
    }
    URLRequest request(mUrl, URLRequest::CachePolicy::UseProtocolCachePolicy, 30.0);
    request.setValue(QByteArrayLiteral("text/html, text/plain"), QByteArrayLiteral("Accept"));
    return request;
  }

  std::any translateResponse(const HTTPURLResponse& response, const QByteArray& data, Error* error) override {
    if (data.size() > EulaViewController::kMaximumPageBytes) {
      eulaError(kEulaPageTooLargeError, QStringLiteral("The agreement at %1 has %2 bytes; at most %3 are read")
                                            .arg(mUrl.toString())
                                            .arg(data.size())
                                            .arg(EulaViewController::kMaximumPageBytes))
          .assignTo(error);
      return {};
    }
    auto decoder = QStringDecoder::decoderForHtml(data);
    QString text = decoder.isValid() ? decoder.decode(data) : QString::fromUtf8(data);
    const QString type =
        QString::fromLatin1(response.valueForHeaderField("Content-Type").value_or(QByteArray())).toLower();
    if (type.startsWith(QLatin1String("text/plain"))) text = QStringLiteral("<pre>%1</pre>").arg(text.toHtmlEscaped());
    return text;
  }

 private:
  QUrl mUrl;
};

}  // namespace

AgreementBrowser::AgreementBrowser(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
}

QVariant AgreementBrowser::loadResource(int type, const QUrl&) {
  if (type != QTextDocument::ImageResource) return {};
  // An empty picture in place of every image, so none is fetched and no broken-image sign shows.
  QImage blank(1, 1, QImage::Format_ARGB32);
  blank.fill(Qt::transparent);
  return blank;
}

EulaViewController::EulaViewController(const QUrl& url, bool isFirstEula, QWidget* parent)
    : QWidget(parent), mUrl(url), mIsFirstEula(isFirstEula) {
  setObjectName(QStringLiteral("EulaViewController"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  mBrowser = new AgreementBrowser(this);
  mBrowser->setPlainText(localizedString(QStringLiteral("EulaLoading")));
  layout->addWidget(mBrowser);
  connect(mBrowser, &QTextBrowser::anchorClicked, this, [](const QUrl& link) {
    if (isAllowedLink(link)) {
      linkOpener()(link);
    } else {
      DLOG_WARN("EulaViewController: link not opened: {}", link.toString());
    }
  });

  mRequest = ServerRequest::create(std::make_shared<AgreementPageQuery>(url));
  QPointer<EulaViewController> self(this);
  mRequest->performAsyncRequestWithBlock([self](const std::any& result, const std::optional<Error>& error) {
    if (!self) return;
    if (error) {
      self->showFailure(*error);
    } else if (const auto* html = std::any_cast<QString>(&result)) {
      self->showPage(*html);
    } else {
      self->showFailure(eulaError(kEulaPageTooLargeError, QStringLiteral("No agreement text")));
    }
  });
}

EulaViewController::~EulaViewController() { windowWillClose(); }

void EulaViewController::windowWillClose() {
  if (mRequest) mRequest->cancel();
  mRequest.reset();
}

bool EulaViewController::isAllowedAgreementUrl(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http")) return false;
  const QString host = url.host().toLower();
  if (host == QLatin1String("localhost")) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

bool EulaViewController::isAllowedLink(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void EulaViewController::setLinkOpener(std::function<void(const QUrl&)> opener) { linkOpener() = std::move(opener); }

void EulaViewController::showPage(const QString& html) {
  mRequest.reset();
  mLoaded = true;
  mBrowser->setHtml(html);
  emit loadFinished(true);
}

void EulaViewController::showFailure(const Error& error) {
  mRequest.reset();
  mError = error;
  DLOG_WARN("EulaViewController: could not load {}: {}", mUrl.toString(), error.message());
  mBrowser->setPlainText(localizedString(QStringLiteral("EulaLoadFailed")));
  emit loadFinished(false);
}
