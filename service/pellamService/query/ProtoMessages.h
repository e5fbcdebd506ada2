#pragma once
// The binary messages of the service's web queries: requests of the common shape, and answers
// read so that one that does not parse fails the request with the "ServerRequest" domain, code
// kServerRequestParseError, and a text that names the message.

#include "core/Shared/Query/AbstractProtoDelegate.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/Shared/Query/ServerRequestErrors.h"

#include <QByteArray>
#include <QString>
#include <google/protobuf/message.h>
#include <google/protobuf/message_lite.h>

// The error of an answer that could not be read.
Error unparsableAnswerError(const QString& description);

// Parses the whole body into `message` (query::parseProto); false, with the error set when one is
// given, when the body is not such a message or holds more entries than are read.
bool parseProtoAnswer(const QByteArray& body, google::protobuf::Message& message, const QString& failureDescription,
                      Error* error);

// The encoded message.
QByteArray serializedMessage(const google::protobuf::MessageLite& message);

// A request of the common shape: the client description and the device (BasicUnitInfo).
template <typename Request, typename Device>
std::unique_ptr<google::protobuf::MessageLite> clientAndUnitRequest(const AbstractProtoDelegate& query,
                                                                    const Device& device) {
  auto request = std::make_unique<Request>();
  query.fillBasicUnit(*request->mutable_basicunitinfo(), device);
  query.fillClient(*request->mutable_clientinfo());
  return request;
}
