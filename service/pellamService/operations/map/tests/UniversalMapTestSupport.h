// The simulator's generated download bodies as the universal map tests expect them.
#pragma once

#include "tools/simulator/GeneratedContent.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

namespace maptest {

// The bytes of "/downloads/<faults>/<size>/<seed>/<name>".
inline QByteArray generated(quint64 size, quint64 seed) {
  QByteArray bytes(qsizetype(size), Qt::Uninitialized);
  simulator::GeneratedContent(seed, 0).fill(0, bytes.data(), size);
  return bytes;
}

inline QByteArray md5Of(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Md5); }

}  // namespace maptest
