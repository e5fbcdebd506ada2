#include "service/pellamService/operations/TokenParts.h"

#include <QTimeZone>
#include <QUuid>

namespace operation_tokens {

QString newGuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

QString backupDateText(const QDateTime& date) {
  return date.toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
}

}  // namespace operation_tokens
