#pragma once
// A web query whose result the caller receives as its own type: the request layer's untyped
// result is unpacked as T (performUnpackedRequest). A query object that names its own type
// (TypedServerRequestDelegate) is sent with performTypedRequest instead. The completion runs once, on the main thread,
// with the result or the error; a result of another type than T (a query that answered nothing) arrives as no result
// and no error.
//
//   sendQuery<QUrl>(std::make_shared<GetAuthenticatedSSOURLDelegate>(...),
//                   [](const std::optional<QUrl>& url, const std::optional<Error>& error) { ... });

#include "core/Shared/Query/ServerRequest.h"

#include <functional>
#include <memory>
#include <optional>

template <class T>
using TypedQueryCompletion = TypedRequestBlock<T>;

// Sends the query; the request is returned so the caller may cancel it.
template <class T>
std::shared_ptr<ServerRequest> sendQuery(std::shared_ptr<ServerRequestDelegate> delegate,
                                         TypedQueryCompletion<T> completion, bool background = false) {
  auto request = ServerRequest::create(std::move(delegate));
  performUnpackedRequest<T>(*request, std::move(completion), background);
  return request;
}
