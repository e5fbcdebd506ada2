#pragma once
// The typed form of the activity sync's web queries. A query says what its answer becomes
// (`Result`) and `sendQuery` hands that type to the completion, so no caller unpacks an untyped
// value. This is the one place of the sync's queries where the request layer's untyped result
// is turned into the query's own type.

#include "core/Shared/Query/ServerRequest.h"

#include <functional>
#include <memory>
#include <optional>

template <typename Result>
class TypedQuery : public ServerRequestDelegate {
 public:
  // The result of an answer the request layer accepted; nothing when the answer has none
  // (with `error` set when it failed).
  virtual std::optional<Result> answer(const HTTPURLResponse& response, const QByteArray& data, Error* error) = 0;

  std::any translateResponse(const HTTPURLResponse& response, const QByteArray& data, Error* error) final {
    std::optional<Result> result = answer(response, data, error);
    if (!result) return {};
    return std::any(std::move(*result));
  }
};

template <typename Result>
using QueryCompletion = std::function<void(const std::optional<Result>& result, const std::optional<Error>& error)>;

// Sends the query, whose result is a `Result`; the completion runs once, on `queue`, unless the
// request is cancelled.
template <typename Result>
std::shared_ptr<ServerRequest> sendQuery(const std::shared_ptr<ServerRequestDelegate>& query,
                                         QueryCompletion<Result> completion,
                                         DelegateQueue queue = ServerRequest::mainQueue()) {
  auto request = ServerRequest::create(query);
  request->performAsyncRequest(std::make_shared<BlockListener>(unpackingBlock<Result>(std::move(completion))),
                               std::move(queue));
  return request;
}

// Sends a query whose result does not matter: the completion gets only the error, if any.
inline std::shared_ptr<ServerRequest> sendQuery(const std::shared_ptr<ServerRequestDelegate>& query,
                                                std::function<void(const std::optional<Error>& error)> completion,
                                                DelegateQueue queue = ServerRequest::mainQueue()) {
  auto request = ServerRequest::create(query);
  auto listener = std::make_shared<BlockListener>(
      [completion = std::move(completion)](const std::any&, const std::optional<Error>& error) {
        if (completion) completion(error);
      });
  request->performAsyncRequest(std::move(listener), std::move(queue));
  return request;
}
