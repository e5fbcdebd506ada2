#pragma once
// Plain transfers with one completion callback, for callers that need no query object: a
// connection that hands over the whole body, and a download that lands in a file. Both treat
// every status other than 200 and 204 as an error of HttpStatusCodeErrorDomain (code = status,
// no user info) and stop the transfer at once; transport errors are passed on unchanged.

#include "core/Shared/Query/HTTPURLResponse.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/Shared/Query/URLRequest.h"

#include <functional>
#include <memory>
#include <mutex>

class URLConnection : public std::enable_shared_from_this<URLConnection> {
 public:
  // (response, body, error): a 200 gives the body, a 204 no body; called once, on `queue`.
  using Handler = std::function<void(const std::optional<HTTPURLResponse>&, const std::optional<QByteArray>&,
                                     const std::optional<Error>&)>;
  static std::shared_ptr<URLConnection> connectionWithRequest(const URLRequest& request, Handler handler,
                                                              DelegateQueue queue = ServerRequest::mainQueue());
  void cancel();

 private:
  URLConnection() = default;
  void deliver(const std::optional<HTTPURLResponse>& response, const std::optional<QByteArray>& body,
               const std::optional<Error>& error);
  std::mutex mMutex;
  Handler mHandler;
  DelegateQueue mQueue;
  struct State;
  std::shared_ptr<State> mState;
};

class URLDownload : public std::enable_shared_from_this<URLDownload> {
 public:
  using Handler = std::function<void(URLDownload&, const std::optional<Error>&)>;
  // Starts at once; the body is kept in a temporary file until it is complete, then goes to
  // `destination` (written under a temporary name, renamed at the end; an existing file is
  // replaced only with `allowOverwrite`). Without a destination the download fails. The place
  // is fixed before the transfer starts, so even a body that arrives at once finds it.
  static std::shared_ptr<URLDownload> downloadWithRequest(const URLRequest& request, const QString& destination,
                                                          bool allowOverwrite, Handler handler,
                                                          DelegateQueue queue = ServerRequest::mainQueue());
  QString destination() const;
  void cancel();

 private:
  URLDownload() = default;
  void finish(const std::optional<Error>& error, const QString& temporaryFile);
  mutable std::mutex mMutex;
  Handler mHandler;
  DelegateQueue mQueue;
  QString mDestination;
  bool mAllowOverwrite = false;
  struct State;
  std::shared_ptr<State> mState;
};
