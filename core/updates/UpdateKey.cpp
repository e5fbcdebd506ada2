#include "core/updates/UpdateKey.h"

#include "ipc-coder/IPCCoder.h"

#include <QReadWriteLock>

namespace {

struct KeyClasses {
  QReadWriteLock lock;
  QHash<int, detail::UpdateKeyFromVariant> converters;
};

KeyClasses& keyClasses() {
  static KeyClasses classes;
  return classes;
}

}  // namespace

void detail::addUpdateKeyClass(QMetaType type, UpdateKeyFromVariant convert) {
  QWriteLocker lock(&keyClasses().lock);
  keyClasses().converters.insert(type.id(), convert);
}

std::optional<AnyUpdateKey> AnyUpdateKey::fromVariant(const QVariant& value) {
  if (!value.isValid()) return std::nullopt;
  detail::UpdateKeyFromVariant convert = nullptr;
  {
    QReadLocker lock(&keyClasses().lock);
    convert = keyClasses().converters.value(value.metaType().id());
  }
  if (!convert) return std::nullopt;
  return AnyUpdateKey(convert(value));
}

void AnyUpdateKey::encodeWithCoder(Coder& coder) const { coder.encodeObject(toVariant()); }

AnyUpdateKey AnyUpdateKey::decode(Decoder& decoder) {
  const QVariant value = decoder.decodeObject();
  if (decoder.hasError()) return {};
  auto key = fromVariant(value);
  if (!key) {
    decoder.fail(QStringLiteral("Expected an update key, found %1")
                     .arg(value.isValid() ? QString::fromLatin1(value.metaType().name()) : QStringLiteral("nil")));
    return {};
  }
  return *key;
}
