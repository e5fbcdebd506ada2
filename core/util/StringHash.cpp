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

quint64 stableStringHash(const QString& text) { return fnv1a64(text.toUtf8()); }

}  // namespace utl
