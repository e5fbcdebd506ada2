#include "core/util/StringHash.h"

namespace utl {

quint64 fnv1a64(QByteArrayView bytes, quint64 hash) {
  for (char c : bytes) {
    hash ^= quint8(c);
    hash *= kFnv64Prime;
  }
  return hash;
}

quint64 stableStringHash(QStringView text, quint64 hash) {
  // ASCII text is its own UTF-8: hashed without the conversion; the rest from the first other
  // character on (never inside a surrogate pair, whose halves are not ASCII) is converted.
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c >= 0x80) return fnv1a64(text.mid(i).toUtf8(), hash);
    hash ^= quint8(c);
    hash *= kFnv64Prime;
  }
  return hash;
}

}  // namespace utl
