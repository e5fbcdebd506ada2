#include "platform/URLErrors.h"

URLErrorCode urlErrorCode(QNetworkReply::NetworkError error, const QUrl& url, CancelledTransfer cancelled) {
  switch (error) {
    case QNetworkReply::TimeoutError: return kURLErrorTimedOut;
    case QNetworkReply::OperationCanceledError:
      return cancelled == CancelledTransfer::TimedOut ? kURLErrorTimedOut : kURLErrorCancelled;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError: return kURLErrorCannotFindHost;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError: return kURLErrorCannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::TemporaryNetworkFailureError: return kURLErrorNetworkConnectionLost;
    case QNetworkReply::NetworkSessionFailedError: return kURLErrorNotConnectedToInternet;
    case QNetworkReply::SslHandshakeFailedError: return kURLErrorSecureConnectionFailed;
    case QNetworkReply::ProtocolUnknownError:
      return url.isValid() && !url.scheme().isEmpty() ? kURLErrorUnsupportedURL : kURLErrorBadURL;
    case QNetworkReply::TooManyRedirectsError: return kURLErrorHTTPTooManyRedirects;
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::InsecureRedirectError: return kURLErrorBadServerResponse;
    default: return kURLErrorUnknown;
  }
}

URLErrorCode urlErrorCode(const QNetworkReply& reply) {
  const bool hasTransferTimeout = reply.request().transferTimeout() > 0;
  return urlErrorCode(reply.error(), reply.url(),
                      hasTransferTimeout ? CancelledTransfer::TimedOut : CancelledTransfer::Cancelled);
}

QString urlErrorDescription(URLErrorCode code) {
  switch (code) {
    case kURLErrorCancelled: return QStringLiteral("cancelled");
    case kURLErrorBadURL: return QStringLiteral("bad URL");
    case kURLErrorTimedOut: return QStringLiteral("The request timed out.");
    case kURLErrorUnsupportedURL: return QStringLiteral("unsupported URL");
    case kURLErrorCannotFindHost: return QStringLiteral("A server with the specified hostname could not be found.");
    case kURLErrorCannotConnectToHost: return QStringLiteral("Could not connect to the server.");
    case kURLErrorNetworkConnectionLost: return QStringLiteral("The network connection was lost.");
    case kURLErrorHTTPTooManyRedirects: return QStringLiteral("too many HTTP redirects");
    case kURLErrorNotConnectedToInternet: return QStringLiteral("The Internet connection appears to be offline.");
    case kURLErrorBadServerResponse: return QStringLiteral("The server's answer could not be read.");
    case kURLErrorSecureConnectionFailed: return QStringLiteral("A secure connection to the server could not be made.");
    case kURLErrorUnknown: break;
  }
  return QStringLiteral("The transfer failed.");
}
