#pragma once
// A web query whose result the caller receives as its own type: the request layer's untyped
// result is unpacked here, once. The completion runs once, on the main thread, with the result
// or the error; a result of another type than T (a query that answered nothing) arrives as no
// result and no error.
//
//   sendQuery<QUrl>(std::make_shared<GetAuthenticatedSSOURLDelegate>(...),
//                   [](const std::optional<QUrl>& url, const std::optional<Error>& error) { ... });

#include "core/Shared/Query/ServerRequest.h"

#include <functional>
#include <memory>
#include <optional>

template <class T>
using TypedQueryCompletion = std::function<void(const std::optional<T>& result, const std::optional<Error>& error)>;

// Sends the query; the request is returned so the caller may cancel it.
template <class T>
std::shared_ptr<ServerRequest> sendQuery(std::shared_ptr<ServerRequestDelegate> delegate,
                                         TypedQueryCompletion<T> completion, bool background = false) {
  auto request = ServerRequest::create(std::move(delegate));
  auto unpack = [completion = std::move(completion)](const std::any& result, const std::optional<Error>& error) {
    const T* value = std::any_cast<T>(&result);
    completion(value ? std::optional<T>(*value) : std::nullopt, error);
  };
  if (background) {
    request->performAsyncRequestWithBlockInBackground(std::move(unpack));
  } else {
    request->performAsyncRequestWithBlock(std::move(unpack));
  }
  return request;
}
