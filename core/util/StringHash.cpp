#include "core/util/StringHash.h"

namespace utl {

quint64 fnv1a64(QByteArrayView bytes) {
  quint64 hash = kFnv64Offset;
  for (char c : bytes) {
    hash ^= quint8(c);
    hash *= kFnv64Prime;
  }
  return hash;
}

quint64 stableStringHash(const QString& text) {
  // ASCII text is its own UTF-8: hashed without the conversion.
  quint64 hash = kFnv64Offset;
  for (const QChar c : text) {
    if (c.unicode() >= 0x80) return fnv1a64(text.toUtf8());
    hash ^= quint8(c.unicode());
    hash *= kFnv64Prime;
  }
  return hash;
}

}  // namespace utl
