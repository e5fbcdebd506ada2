#include "service/pellamService/updates/sdcards/SdCardQueries.h"

#include "core/Shared/Query/QueryHelpers.h"

namespace sdcard_query {

URLRequest request(const char* path, const std::optional<QByteArray>& sdCardData,
                   const std::optional<QString>& customerGuid) {
  QJsonObject body;
  if (sdCardData) body.insert(QStringLiteral("SignedSdCardBytes"), QString::fromLatin1(sdCardData->toBase64()));
  if (customerGuid) body.insert(QStringLiteral("CustomerGuid"), *customerGuid);
  return query::jsonPost(QLatin1String(path), body);
}

std::optional<QJsonObject> answerObject(const QByteArray& data, Error* error) {
  Error parseError;
  const auto document = query::parseJson(data, &parseError);
  if (!document) {
    if (error) *error = parseError;
    return std::nullopt;
  }
  return document->isObject() ? document->object() : QJsonObject();
}

}  // namespace sdcard_query
