#pragma once
// The typed form of the activity sync's web queries. A query says what its answer becomes
// (`Result`) and `sendQuery` hands that type to the completion on the queue the caller chose, so
// no caller unpacks an untyped value.

#include "core/Shared/Query/ServerRequest.h"

#include <functional>
#include <memory>
#include <optional>
#include <variant>

template <typename Result>
class TypedQuery : public TypedServerRequestDelegate<Result> {
 public:
  // The result of an answer the request layer accepted; nothing when the answer has none
  // (with `error` set when it failed).
  virtual std::optional<Result> answer(const HTTPURLResponse& response, const QByteArray& data, Error* error) = 0;

  std::optional<Result> translateTypedResponse(const HTTPURLResponse& response, const QByteArray& data,
                                               Error* error) final {
    return answer(response, data, error);
  }
};

template <typename Result>
using QueryCompletion = std::function<void(const std::optional<Result>& result, const std::optional<Error>& error)>;

// Sends the query, whose result is a `Result`; the completion runs once, on `queue`, unless the
// request is cancelled. With a `connection` the request goes out on it, behind the ones sent there
// before.
template <typename Result>
std::shared_ptr<ServerRequest> sendQuery(const std::shared_ptr<ServerRequestDelegate>& query,
                                         QueryCompletion<Result> completion,
                                         DelegateQueue queue = ServerRequest::mainQueue(),
                                         std::shared_ptr<webnet::KeptConnection> connection = nullptr) {
  auto request = ServerRequest::create(query);
  if (connection) request->setConnection(std::move(connection));
  request->performAsyncRequest(std::make_shared<BlockListener>(unpackingBlock<Result>(std::move(completion))),
                               std::move(queue));
  return request;
}

// Sends a query whose result does not matter: the completion gets only the error, if any (the
// result, of whatever type, is not unpacked).
inline std::shared_ptr<ServerRequest> sendQuery(const std::shared_ptr<ServerRequestDelegate>& query,
                                                std::function<void(const std::optional<Error>& error)> completion,
                                                DelegateQueue queue = ServerRequest::mainQueue()) {
  return sendQuery<std::monostate>(
      query,
      [completion = std::move(completion)](const std::optional<std::monostate>&, const std::optional<Error>& error) {
        if (completion) completion(error);
      },
      std::move(queue));
}
