#pragma once
// The parts of operation identifiers that the families' token tables (<Family>Tokens.h,
// generated from their declarations) share.

#include <QDateTime>
#include <QString>

namespace operation_tokens {

// A new GUID: an upper-case UUID without braces. Identifiers that hold one are unique per
// operation; tests pass their own.
QString newGuid();
// A backup's date as the restore and transfer identifiers show it: "yyyy-MM-dd HH:mm:ss +0000"
// in UTC.
QString backupDateText(const QDateTime& date);

}  // namespace operation_tokens
