#pragma once
// A string hash that is the same in every program and every run: FNV-1a, 64 bits, over the
// UTF-8 bytes. Identity values of records that both programs compute use it.

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace utl {

inline constexpr quint64 kFnv64Offset = 0xCBF29CE484222325ull;
inline constexpr quint64 kFnv64Prime = 0x100000001B3ull;

// `hash`: the hash of the text before these bytes, so that text hashed in parts gives the hash
// of the whole.
quint64 fnv1a64(QByteArrayView bytes, quint64 hash = kFnv64Offset);
quint64 stableStringHash(QStringView text, quint64 hash = kFnv64Offset);

}  // namespace utl
