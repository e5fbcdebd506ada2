#include "service/pellamService/query/ProtoMessages.h"

#include "core/Shared/Query/QueryHelpers.h"

#include <google/protobuf/message.h>

Error unparsableAnswerError(const QString& description) {
  return Error::errorWithDomain(QString::fromLatin1(kServerRequestErrorDomain), kServerRequestParseError, description);
}

bool parseProtoAnswer(const QByteArray& body, google::protobuf::Message& message, const QString& failureDescription,
                      Error* error) {
  return query::parseProto(body, message, failureDescription, error);
}

QByteArray serializedMessage(const google::protobuf::MessageLite& message) {
  const std::string bytes = message.SerializeAsString();
  return QByteArray(bytes.data(), qsizetype(bytes.size()));
}
