#pragma once
// Coding helpers of the web records for the IPC value coder: optional texts (nil when absent)
// and arrays of unsigned numbers.

#include "ipc-coder/IPCCoder.h"

#include <type_traits>

namespace record_coding {

template <class C, class V>
void codeOptionalString(C& c, V& value) {
  if constexpr (std::is_same_v<C, Coder>) {
    c.codeString(value ? *value : QString());
  } else {
    QString text;
    c.codeString(text);
    if (text.isNull()) value.reset();
    else value = text;
  }
}

// An array of numbers, each an unsigned machine word.
template <class C, class L>
void codeUnsignedArray(C& c, L& values) {
  if constexpr (std::is_same_v<C, Coder>) {
    QVariantList list;
    for (const auto v : values) list.append(QVariant::fromValue(quint64(v)));
    c.codeArray(list);
  } else {
    QVariantList list;
    c.codeArray(list);
    values.clear();
    for (const QVariant& v : list) values.append(v.toULongLong());
  }
}

}  // namespace record_coding
