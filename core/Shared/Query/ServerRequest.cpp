#include "core/Shared/Query/ServerRequest.h"

#include "CustomServerError.pb.h"
#include "core/Shared/Query/AnswerEntries.h"
#include "core/Shared/Query/AnswerLimits.h"
#include "core/Shared/Query/CustomerAccountStatus.h"
#include "core/Shared/Query/KeptConnection.h"
#include "core/Shared/Query/NetworkThread.h"
#include "core/oauth/OAuthUtil.h"
#include "core/oauth/ServicesOAuthInfo.h"
#include "core/oauth/TokenExchangeDelegates.h"
#include "platform/Dispatch.h"
#include "platform/HappensBefore.h"
#include "platform/Log.h"
#include "platform/URLErrors.h"
#include "platform/VastelErrors.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QThreadPool>
#include <QUtf8StringView>
#include <algorithm>

namespace {

Error errorWithFailingUrl(const QString& domain, qint64 code, const QString& message, const QUrl& url) {
  Error error = Error::errorWithDomain(domain, code, message);
  error.userInfo().insert(QString::fromLatin1(kURLErrorFailingURLErrorKey), url);
  return error;
}

bool isSet(const Error& error) { return !error.domain().isEmpty(); }

}  // namespace

struct ServerRequest::Transfer {
  // Touched on the network thread only.
  QPointer<QNetworkReply> reply;
  std::shared_ptr<webnet::KeptConnection> connection;
  quint64 exchange = 0;
};

std::shared_ptr<ServerRequest> ServerRequest::create(std::shared_ptr<ServerRequestDelegate> delegate,
                                                     std::shared_ptr<const ServicesOAuthInfo> oauthInfo) {
  return std::shared_ptr<ServerRequest>(new ServerRequest(std::move(delegate), std::move(oauthInfo)));
}

ServerRequest::ServerRequest(std::shared_ptr<ServerRequestDelegate> delegate,
                             std::shared_ptr<const ServicesOAuthInfo> oauthInfo)
    : mDelegate(std::move(delegate)), mOAuthInfo(std::move(oauthInfo)) {}

ServerRequest::~ServerRequest() = default;

DelegateQueue ServerRequest::mainQueue() {
  return [](std::function<void()> block) { platform::dispatchMain(std::move(block)); };
}

DelegateQueue ServerRequest::defaultDelegateQueue() {
  return [](std::function<void()> block) { platform::hb::start(webnet::delegatePool(), std::move(block)); };
}

DelegateQueue ServerRequest::requestThreadQueue() {
  // Outcomes are handed to the queue on the request thread.
  return [](std::function<void()> block) { block(); };
}

void ServerRequest::performAsyncRequest(std::shared_ptr<ServerRequestListener> listener) {
  performAsyncRequest(std::move(listener), mainQueue());
}

void ServerRequest::performAsyncRequestInBackground(std::shared_ptr<ServerRequestListener> listener) {
  performAsyncRequest(std::move(listener), defaultDelegateQueue());
}

void ServerRequest::performAsyncRequestWithBlock(ServerRequestBlock block) {
  performAsyncRequest(std::make_shared<BlockListener>(std::move(block)), mainQueue());
}

void ServerRequest::performAsyncRequestWithBlockInBackground(ServerRequestBlock block) {
  performAsyncRequest(std::make_shared<BlockListener>(std::move(block)), defaultDelegateQueue());
}

std::shared_ptr<ServerRequestListener> ServerRequest::takeListener() {
  std::lock_guard lock(mMutex);
  return std::exchange(mListener, nullptr);
}

std::optional<HTTPURLResponse> ServerRequest::response() const {
  std::lock_guard lock(mMutex);
  return mResponse;
}

bool ServerRequest::processError(const Error& error, Error* outError) {
  if (outError) *outError = error;
  return false;
}

void ServerRequest::performAsyncRequest(std::shared_ptr<ServerRequestListener> listener, DelegateQueue queue) {
  if (mSent.exchange(true)) {
    DLOG_WARN("ServerRequest: a request is sent only once");
    return;
  }
  {
    std::lock_guard lock(mMutex);
    mListener = std::move(listener);
  }
  Error error;
  std::optional<URLRequest> request = mDelegate ? mDelegate->createRequest(&error) : std::nullopt;
  if (request) {
    request->setValue(QByteArray::number(request->httpBodyLength()), "Content-Length");
  }
  if (!isSet(error) && !request) {
    error = Error::errorWithDomain(QString::fromLatin1(kServerRequestErrorDomain), kServerRequestNoRequestError,
                                   QStringLiteral("The query built no request to send."));
  }
  if (!isSet(error) && !request->refusedHeader().isEmpty()) {
    error = Error::errorWithDomain(QString::fromLatin1(kServerRequestErrorDomain), kServerRequestRefusedHeaderError,
                                   QStringLiteral("The request holds a header value with a line break (%1).")
                                       .arg(QString::fromLatin1(request->refusedHeader())));
  }
  if (isSet(error)) {
    // Reported on the calling thread, before anything is sent.
    if (auto l = takeListener()) l->requestFailed(error);
    return;
  }
  if (!mOAuthInfo || mOAuthInfo->refreshToken().isEmpty() || !mOAuthInfo->hasExpired()) {
    start(*request, std::move(queue));
    return;
  }
  // Expired tokens are renewed first. Nothing waits for that: the request goes out from the
  // refresh's completion, so a caller on any thread (the main one, or one of the delegate
  // threads the completion itself needs) is never held up.
  auto self = shared_from_this();
  performTypedRequest(
      std::make_shared<RefreshOAuthDelegate>(*mOAuthInfo),
      [self, request = *request, queue = std::move(queue)](const std::optional<ServicesOAuthInfo>& info,
                                                           const std::optional<Error>& error) mutable {
        self->useRefreshedTokens(error ? std::nullopt : info, request);
        self->start(request, std::move(queue));
      },
      true);
}

void ServerRequest::useRefreshedTokens(const std::optional<ServicesOAuthInfo>& info, URLRequest& request) {
  if (!info) {
    DLOG_WARN("ServerRequest: token refresh gave no tokens; sending with the old ones");
    return;
  }
  Error storeError;
  if (OAuthUtil::sharedInstance().storeInfo(*info, info->customerId(), &storeError)) {
    request.setValue(info->authorizationHeaderValue().toUtf8(), "Authorization");
  }
}

void ServerRequest::start(const URLRequest& request, DelegateQueue queue) {
  auto self = shared_from_this();
  auto transfer = std::make_shared<Transfer>();
  {
    std::lock_guard lock(mMutex);
    mTransfer = transfer;
  }
  webnet::async([self, transfer, request, queue = std::move(queue)] {
    if (self->mCancelled) return;
    if (self->mConnection) {
      transfer->connection = self->mConnection;
      transfer->exchange =
          self->mConnection->send(request, [self, queue](const std::optional<HTTPURLResponse>& response,
                                                         const QByteArray& body, const std::optional<Error>& error) {
            if (self->mCancelled) return;
            queue([self, response, body, error] { self->finished(response, body, error); });
          });
      return;
    }
    QNetworkReply* reply = webnet::send(request);
    transfer->reply = reply;
    // An answer larger than any reader takes in is stopped where it passes the cap.
    auto tooLarge = std::make_shared<std::optional<Error>>();
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64 total) {
      Error error;
      if (*tooLarge || answer::withinAnswerSize(std::max(received, total), &error)) return;
      *tooLarge = error;
      reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [self, reply, queue, tooLarge] {
      reply->deleteLater();
      if (self->mCancelled) return;
      if (*tooLarge) {
        queue([self, error = **tooLarge] { self->finished(std::nullopt, {}, error); });
        return;
      }
      const auto response = webnet::responseOf(reply);
      if (!response) {
        queue([self, error = webnet::transportError(reply)] { self->finished(std::nullopt, {}, error); });
        return;
      }
      queue([self, response = *response, body = reply->readAll()] { self->finished(response, body, std::nullopt); });
    });
  });
}

void ServerRequest::cancel() {
  mCancelled = true;
  std::shared_ptr<Transfer> transfer;
  {
    std::lock_guard lock(mMutex);
    mListener.reset();
    transfer = std::exchange(mTransfer, nullptr);
  }
  if (!transfer) return;
  webnet::async([transfer] {
    if (transfer->reply) transfer->reply->abort();
    if (transfer->connection) transfer->connection->abort(transfer->exchange);
  });
}

void ServerRequest::finished(const std::optional<HTTPURLResponse>& response, const QByteArray& body,
                             const std::optional<Error>& transportError) {
  auto listener = takeListener();
  {
    std::lock_guard lock(mMutex);
    mTransfer.reset();
    if (response) mResponse = response;
  }
  if (!listener) return;  // cancelled
  if (transportError) {
    DLOG_ERROR("ServerRequest Error: {}", transportError->localizedDescription());
    listener->requestFailed(*transportError);
    return;
  }
  Outcome outcome = outcomeForResponse(*mDelegate, *response, body);
  if (outcome.error) {
    DLOG_ERROR("ServerRequest failed with Error:{}", *outcome.error);
    listener->requestFailed(*outcome.error);
  } else {
    listener->requestComplete(outcome.result);
  }
}

bool ServerRequest::isTimestampError(const HTTPURLResponse& response) {
  if (response.statusCode != 401) return false;
  const auto header = response.valueForHeaderField("Date");
  if (!header) return false;
  const auto serverTime = parseHttpDate(*header);
  if (!serverTime) return false;
  const double difference =
      std::abs(double(QDateTime::currentMSecsSinceEpoch() - serverTime->toMSecsSinceEpoch())) / 1000.0;
  return difference > 3540.0;
}

ServerRequest::Outcome ServerRequest::outcomeForResponse(ServerRequestDelegate& delegate,
                                                         const HTTPURLResponse& response, const QByteArray& body) {
  using namespace Dodoze::Cartography::Services::Interface::Proto::Application;
  const int status = response.statusCode;
  const bool accepted = delegate.handleStatus(status);
  if (Error tooLarge; !answer::withinAnswerSize(body.size(), &tooLarge)) return {{}, tooLarge};
  if (const auto trace = response.valueForHeaderField("dodoze-trace-id"); trace && !trace->isEmpty())
    DLOG_INFO("Dodoze Trace ID: {}", *trace);
  const QString domain = QString::fromLatin1(kServerRequestErrorDomain);

  if (status == kCustomServerErrorStatus) {
    DLOG_WARN("Custom server error 555 encountered");
    CustomServerError custom;
    if (answer::decodeProto(body, custom) == answer::ProtoDecoding::Decoded) {
      if (custom.has_exceptiontype()) DLOG_WARN("Exception Type: {}", custom.exceptiontype());
      if (custom.has_exceptionmessage()) DLOG_WARN("Exception Message: {}", custom.exceptionmessage());
      if (custom.has_customservererrormessage()) {
        const std::string& text = custom.customservererrormessage();
        const auto message = answer::text(text, u"customservererrormessage");
        if (message && QUtf8StringView(text.data(), qsizetype(text.size())).isValidUtf8()) {
          DLOG_WARN("Custom Error Message: {}", *message);
          return {{}, Error::errorWithDomain(domain, kServerRequestCustomServerError, *message)};
        }
      }
    }
    return {{},
            Error::errorWithDomain(domain, kServerRequestUnreadableResponseError,
                                   QStringLiteral("Failed to parse response from server."))};
  }
  if (isTimestampError(response)) {
    DLOG_WARN("401 encountered and computer time does not match server time");
    return {{},
            Error::errorWithDomain(QString::fromLatin1(kVastelErrorDomain), kVastelIncorrectComputerTimeError,
                                   QStringLiteral("Incorrect computer time."))};
  }
  if (status == kHttpStatusForbidden) {
    const QString text = QString::fromUtf8(body);
    if (body.startsWith("originDataCenter")) {
      DLOG_INFO("Migrated Kinexa account header: {}", text);
      return {
          {},
          errorWithFailingUrl(QString::fromLatin1(kVastelErrorDomain), kVastelAccountMigratedError,
                              QStringLiteral("The fitness account has moved to another data centre."), response.url)};
    }
    if (body.startsWith("waitingMigrated")) {
      DLOG_INFO("Migrating Kinexa account header: {}", text);
      return {{},
              errorWithFailingUrl(QString::fromLatin1(kVastelErrorDomain), kVastelAccountMigratingError,
                                  QStringLiteral("The fitness account is being moved."), response.url)};
    }
    Error error = errorWithFailingUrl(QString::fromLatin1(kHttpStatusCodeErrorDomain), kHttpStatusForbidden,
                                      QStringLiteral("The server answered with HTTP status 403."), response.url);
    const QJsonDocument json = answer::jsonDocument(body);
    if (json.isObject() && json.object().value(QStringLiteral("Message")).isString()) {
      error.userInfo().insert(
          QString::fromLatin1(kMarineAccountStatusKey),
          CustomerAccountStatus::parseAccountStatus(json.object().value(QStringLiteral("Message")).toString()));
    }
    return {{}, error};
  }
  if (status != 200 && status != 204 && !accepted) {
    return {{},
            errorWithFailingUrl(QString::fromLatin1(kHttpStatusCodeErrorDomain), status,
                                QStringLiteral("The server answered with HTTP status %1.").arg(status), response.url)};
  }
  Error error;
  std::any result = delegate.translateResponse(response, body, &error);
  if (isSet(error)) return {{}, error};
  return {std::move(result), std::nullopt};
}
