#include "core/updates/DeviceStatus.h"

#include "core/operation/DeviceOpProgress.h"
#include "ipc-coder/IPCCoder.h"

#include <QVariantMap>

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

}  // namespace

bool operator==(const AppUpdateInfo& a, const AppUpdateInfo& b) {
  return a.version == b.version && a.isRequired == b.isRequired && a.error == b.error;
}

// The dictionary the parts stand in, one key each, as the progress has always sent them.
void AppUpdateInfo::encodeWithCoder(Coder& coder) const {
  QVariantMap parts;
  if (version) parts.insert(key(kProgressApplicationUpdateVersionKey), *version);
  if (isRequired) parts.insert(key(kProgressApplicationUpdateIsRequiredKey), *isRequired);
  if (error) parts.insert(key(kProgressErrorKey), QVariant::fromValue(*error));
  coder.encodeDictionary(parts);
}

AppUpdateInfo AppUpdateInfo::decode(Decoder& decoder) {
  const QVariantMap parts = decoder.decodeDictionary();
  AppUpdateInfo info;
  if (decoder.hasError()) return info;
  if (const QVariant v = parts.value(key(kProgressApplicationUpdateVersionKey)); v.typeId() == QMetaType::QString)
    info.version = v.toString();
  if (const QVariant v = parts.value(key(kProgressApplicationUpdateIsRequiredKey)); v.isValid())
    info.isRequired = v.toBool();
  if (const QVariant v = parts.value(key(kProgressErrorKey)); v.canConvert<Error>()) info.error = v.value<Error>();
  return info;
}
