#include "core/Shared/Query/AnswerLimits.h"

#include "core/Shared/Query/AnswerEntries.h"
#include "core/Shared/Query/ServerRequestErrors.h"
#include "platform/Log.h"

namespace answer {

namespace {
void leftOut(QStringView field, qint64 length, const char* unit, qsizetype maximum) {
  DLOG_WARN("Web answer: the field \"{}\" of {} {} is left out (at most {} characters)", field.left(80).toString(),
            length, unit, maximum);
}
}  // namespace

bool withinAnswerSize(qint64 size, Error* error) {
  if (size <= kMaximumAnswerSize) return true;
  serverRequestError(kServerRequestUnreadableResponseError,
                     QStringLiteral("The answer of %1 bytes is larger than the %2 bytes read at most.")
                         .arg(size)
                         .arg(kMaximumAnswerSize))
      .assignTo(error);
  return false;
}

qsizetype countJsonEntries(const QByteArray& data, qsizetype stopAfter) {
  qsizetype entries = 0;
  bool inString = false;
  const char* p = data.constData();
  const char* const end = p + data.size();
  for (; p < end && entries <= stopAfter; ++p) {
    const char c = *p;
    if (inString) {
      if (c == '\\') ++p;  // the escaped character cannot end the string
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '{' || c == '[' || c == ',') ++entries;
  }
  return entries;
}

QString entriesRefused(qsizetype maximumEntries) {
  return QStringLiteral("The answer holds more than the %1 entries read at most.").arg(maximumEntries);
}

QJsonDocument jsonDocument(const QByteArray& data, QJsonParseError* error, qsizetype maximumEntries) {
  if (countJsonEntries(data, maximumEntries) > maximumEntries) {
    DLOG_WARN("Web answer of {} bytes refused: more than the {} entries read at most", data.size(), maximumEntries);
    if (error) *error = QJsonParseError{0, QJsonParseError::DocumentTooLarge};
    return QJsonDocument();
  }
  return QJsonDocument::fromJson(data, error);
}

std::optional<QString> text(const QString& value, QStringView field, qsizetype maximum) {
  if (value.size() <= maximum) return value;
  leftOut(field, value.size(), "characters", maximum);
  return std::nullopt;
}

std::optional<QString> text(const std::string& utf8, QStringView field, qsizetype maximum) {
  // A UTF-8 text has at least a third as many characters as bytes: most are decided unread.
  if (qsizetype(utf8.size()) > 4 * maximum) {
    leftOut(field, qint64(utf8.size()), "bytes", maximum);
    return std::nullopt;
  }
  return text(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())), field, maximum);
}

QString protoText(const std::string& utf8, QStringView field, qsizetype maximum) {
  return text(utf8, field, maximum).value_or(QString());
}

}  // namespace answer
