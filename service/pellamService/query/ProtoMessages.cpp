#include "service/pellamService/query/ProtoMessages.h"

#include <limits>

Error unparsableAnswerError(const QString& description) {
  return Error::errorWithDomain(QString::fromLatin1(kServerRequestErrorDomain), kServerRequestParseError, description);
}

bool parseProtoAnswer(const QByteArray& body, google::protobuf::MessageLite& message, const QString& failureDescription,
                      Error* error) {
  if (body.size() <= std::numeric_limits<int>::max() && message.ParseFromArray(body.constData(), int(body.size())))
    return true;
  unparsableAnswerError(failureDescription).assignTo(error);
  return false;
}

QByteArray serializedMessage(const google::protobuf::MessageLite& message) {
  const std::string bytes = message.SerializeAsString();
  return QByteArray(bytes.data(), qsizetype(bytes.size()));
}
