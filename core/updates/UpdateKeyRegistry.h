#pragma once
// Registering an update key class: it can then be coded inside untyped objects and read back by
// AnyUpdateKey::fromVariant. The value coder is needed only where classes are registered.

#include "core/updates/UpdateKey.h"
#include "ipc-coder/IPCCoder.h"

template <typename K>
requires std::derived_from<K, UpdateKey> && CodedRecord<K>
void registerUpdateKeyClass() {
  CoderRegistry::shared().registerClass<K>();
  detail::addUpdateKeyClass(QMetaType::fromType<K>(), [](const QVariant& value) -> std::shared_ptr<const UpdateKey> {
    return std::make_shared<K>(value.value<K>());
  });
}
