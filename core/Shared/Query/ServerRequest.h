#pragma once
// One call to the maker's web services: a ServerRequest drives one query object (a
// ServerRequestDelegate), which builds the request and turns the reply into a result. The
// request sends it over Qt Network on the request layer's network thread, refreshes an
// expired OAuth 2 token first when it was given one, maps HTTP statuses and the servers'
// special answers to errors, and delivers exactly one outcome to its listener on the queue
// the caller chose: the main thread or the shared background queue. A cancelled request
// delivers nothing.

#include "core/Shared/Query/HTTPURLResponse.h"
#include "core/Shared/Query/ServerRequestErrors.h"
#include "core/Shared/Query/URLRequest.h"
#include "platform/Error.h"
#include "platform/URLErrors.h"

#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ServicesOAuthInfo;
namespace webnet {
class KeptConnection;
}

// User-info key of the account status of a 403 answer.
inline constexpr const char kMarineAccountStatusKey[] = "MarineAccountStatus";

// The query object.
class ServerRequestDelegate {
 public:
  virtual ~ServerRequestDelegate() = default;
  // The request to send; or nothing with the error set.
  virtual std::optional<URLRequest> createRequest(Error* error) = 0;
  // The result of a successful reply's body (default: none).
  virtual std::any translate(const QByteArray&, Error*) { return {}; }
  // The result of a successful reply; by default the body alone is translated.
  virtual std::any translateResponse(const HTTPURLResponse&, const QByteArray& data, Error* error) {
    return translate(data, error);
  }
  // True when the query accepts the status as a success besides 200 and 204.
  virtual bool handleStatus(int) { return false; }
};

class ServerRequestListener {
 public:
  virtual ~ServerRequestListener() = default;
  virtual void requestComplete(const std::any& result) = 0;
  virtual void requestFailed(const Error& error) = 0;
};

using ServerRequestBlock = std::function<void(const std::any& result, const std::optional<Error>& error)>;

class BlockListener : public ServerRequestListener {
 public:
  explicit BlockListener(ServerRequestBlock block) : mBlock(std::move(block)) {}
  void requestComplete(const std::any& result) override { mBlock(result, std::nullopt); }
  void requestFailed(const Error& error) override { mBlock({}, error); }

 private:
  ServerRequestBlock mBlock;
};

// Where the outcome is delivered: a function that runs a block there.
using DelegateQueue = std::function<void(std::function<void()>)>;

class ServerRequest : public std::enable_shared_from_this<ServerRequest> {
 public:
  static std::shared_ptr<ServerRequest> create(std::shared_ptr<ServerRequestDelegate> delegate,
                                               std::shared_ptr<const ServicesOAuthInfo> oauthInfo = nullptr);
  static std::shared_ptr<ServerRequest> createServerRequest(std::shared_ptr<ServerRequestDelegate> delegate) {
    return create(std::move(delegate));
  }
  ~ServerRequest();

  // The main thread.
  static DelegateQueue mainQueue();
  // The shared background queue: a thread pool of its own, created on first use.
  static DelegateQueue defaultDelegateQueue();
  // The request layer's own thread, where the answer arrives: for a short step that sends the
  // next request at once, with no hand-over to another thread and back. Nothing that blocks
  // runs there (it holds up every other request).
  static DelegateQueue requestThreadQueue();

  void performAsyncRequest(std::shared_ptr<ServerRequestListener> listener);
  void performAsyncRequestInBackground(std::shared_ptr<ServerRequestListener> listener);
  void performAsyncRequest(std::shared_ptr<ServerRequestListener> listener, DelegateQueue queue);
  void performAsyncRequestWithBlock(ServerRequestBlock block);
  void performAsyncRequestWithBlockInBackground(ServerRequestBlock block);

  // Stops the transfer; the listener is not called afterwards.
  void cancel();

  // Sends the request on the given kept-alive connection (in order behind the requests sent on it
  // before) instead of through the access manager. Set before the request is performed.
  void setConnection(std::shared_ptr<webnet::KeptConnection> connection) { mConnection = std::move(connection); }

  // True for a 401 whose "Date" lies more than 3540 seconds from the computer's clock.
  static bool isTimestampError(const HTTPURLResponse& response);
  static bool processError(const Error& error, Error* outError);

  const std::shared_ptr<ServerRequestDelegate>& delegate() const { return mDelegate; }
  const std::shared_ptr<const ServicesOAuthInfo>& oauthInfo() const { return mOAuthInfo; }
  std::optional<HTTPURLResponse> response() const;

  // The decision of the status table for a finished reply: the result, or the error.
  struct Outcome {
    std::any result;
    std::optional<Error> error;
  };
  static Outcome outcomeForResponse(ServerRequestDelegate& delegate, const HTTPURLResponse& response,
                                    const QByteArray& body);

 private:
  ServerRequest(std::shared_ptr<ServerRequestDelegate> delegate, std::shared_ptr<const ServicesOAuthInfo> oauthInfo);
  void useRefreshedTokens(const std::optional<ServicesOAuthInfo>& info, URLRequest& request);
  void start(const URLRequest& request, DelegateQueue queue);
  void finished(const std::optional<HTTPURLResponse>& response, const QByteArray& body,
                const std::optional<Error>& transportError);
  std::shared_ptr<ServerRequestListener> takeListener();

  std::shared_ptr<ServerRequestDelegate> mDelegate;
  std::shared_ptr<const ServicesOAuthInfo> mOAuthInfo;
  std::shared_ptr<webnet::KeptConnection> mConnection;
  mutable std::mutex mMutex;
  std::shared_ptr<ServerRequestListener> mListener;
  std::optional<HTTPURLResponse> mResponse;
  std::atomic<bool> mCancelled{false};
  std::atomic<bool> mSent{false};
  struct Transfer;
  std::shared_ptr<Transfer> mTransfer;
};

// A query object whose result has a type of its own: it reads the body of a successful reply
// into a T (none when there is no result), and requests made of it with performTypedRequest hand
// their block the T itself. `Base` is the kind of query object it is (ServerRequestDelegate, or
// one of its kinds such as AbstractProtoDelegate, whose constructors it takes).
template <typename T, class Base = ServerRequestDelegate>
class TypedServerRequestDelegate : public Base {
 public:
  using Result = T;
  using Base::Base;
  // The result of a successful reply's body (default: none).
  virtual std::optional<T> translateBody(const QByteArray&, Error*) { return std::nullopt; }
  // The result of a successful reply; by default the body alone is read.
  virtual std::optional<T> translateTypedResponse(const HTTPURLResponse&, const QByteArray& data, Error* error) {
    return translateBody(data, error);
  }
  // What the request layer receives: the typed result, held untyped until performTypedRequest
  // unpacks it (translate, called without the response, reads the body as translateBody does).
  std::any translate(const QByteArray& data, Error* error) final {
    return translateResponse(HTTPURLResponse(), data, error);
  }
  std::any translateResponse(const HTTPURLResponse& response, const QByteArray& data, Error* error) final {
    if (std::optional<T> result = translateTypedResponse(response, data, error)) return std::move(*result);
    return {};
  }
};

template <typename T>
using TypedRequestBlock = std::function<void(const std::optional<T>& result, const std::optional<Error>& error)>;

// Sends a request of a typed query object; the block gets its result (none without one or on a
// failure, with the error) on the main thread, or on the shared background queue when
// `background` is set. With `oauthInfo` the request is signed with those tokens (refreshed first
// when expired). The request is returned so the caller may cancel it.
template <class Delegate>
std::shared_ptr<ServerRequest> performTypedRequest(std::shared_ptr<Delegate> delegate,
                                                   TypedRequestBlock<typename Delegate::Result> block,
                                                   bool background = false,
                                                   std::shared_ptr<const ServicesOAuthInfo> oauthInfo = nullptr);

// The same for a query object of the default kind, with its result type named (a caller that
// picks one of several query objects of one result): performTypedRequest<T>(delegate, block).
template <typename T>
std::shared_ptr<ServerRequest> performTypedRequest(std::shared_ptr<TypedServerRequestDelegate<T>> delegate,
                                                   TypedRequestBlock<T> block, bool background = false,
                                                   std::shared_ptr<const ServicesOAuthInfo> oauthInfo = nullptr);

// Makes a new request for a query object; callers that hold a factory use it in place of
// creating requests themselves (tests hand in their own).
class ServerRequestFactory {
 public:
  virtual ~ServerRequestFactory() = default;
  virtual std::shared_ptr<ServerRequest> serverRequestWithDelegate(std::shared_ptr<ServerRequestDelegate> delegate) {
    return ServerRequest::create(std::move(delegate));
  }
};

// The request layer's block for a typed one: it unpacks the result as a T (a result of another
// type arrives as none); the one place a result is unpacked.
template <typename T>
ServerRequestBlock unpackingBlock(TypedRequestBlock<T> block) {
  return [block = std::move(block)](const std::any& result, const std::optional<Error>& error) {
    const T* value = std::any_cast<T>(&result);
    if (block) block(value ? std::optional<T>(*value) : std::nullopt, error);
  };
}

// Sends `request` with a block that gets its result as a T.
template <typename T>
void performUnpackedRequest(ServerRequest& request, TypedRequestBlock<T> block, bool background) {
  ServerRequestBlock unpack = unpackingBlock<T>(std::move(block));
  if (background) {
    request.performAsyncRequestWithBlockInBackground(std::move(unpack));
  } else {
    request.performAsyncRequestWithBlock(std::move(unpack));
  }
}

template <class Delegate>
std::shared_ptr<ServerRequest> performTypedRequest(std::shared_ptr<Delegate> delegate,
                                                   TypedRequestBlock<typename Delegate::Result> block, bool background,
                                                   std::shared_ptr<const ServicesOAuthInfo> oauthInfo) {
  auto request = ServerRequest::create(std::move(delegate), std::move(oauthInfo));
  performUnpackedRequest<typename Delegate::Result>(*request, std::move(block), background);
  return request;
}

template <typename T>
std::shared_ptr<ServerRequest> performTypedRequest(std::shared_ptr<TypedServerRequestDelegate<T>> delegate,
                                                   TypedRequestBlock<T> block, bool background,
                                                   std::shared_ptr<const ServicesOAuthInfo> oauthInfo) {
  auto request = ServerRequest::create(std::move(delegate), std::move(oauthInfo));
  performUnpackedRequest<T>(*request, std::move(block), background);
  return request;
}
