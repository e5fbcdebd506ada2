#include "core/operation/ProgressInfo.h"

#include "core/operation/DeviceOpProgress.h"
#include "core/sync/UploadRecords.h"
#include "ipc-coder/IPCCoder.h"

#include <QVariantMap>
#include <utility>

namespace {

// Each field with its key, in one list for writing, reading and emptiness.
template <typename Info, typename Visit>
void forEachField(Info& info, Visit&& visit) {
  visit(kProgressErrorKey, info.error);
  visit(kProgressResponseKey, info.response);
  visit(kProgressAppFileSizeKey, info.appFileSize);
  visit(kProgressMediaItemsKey, info.mediaItems);
  visit(kProgressPlaylistMediaItemsKey, info.playlistMediaItems);
  visit(kProgressCompletedTransfersKey, info.completedTransfers);
  visit(kProgressTransferableMediaItemsKey, info.transferableMediaItems);
  visit(kProgressInstallOptionsKey, info.installOptions);
  visit(kProgressRequiredSoftwareStatusKey, info.requiredSoftwareStatus);
  visit(kProgressHasPendingSoftwareUpdatesKey, info.hasPendingSoftwareUpdates);
  visit(kProgressMapPrerequisitesKey, info.mapPrerequisites);
  visit(kProgressDLCPrerequisitesKey, info.dlcPrerequisites);
  visit(kProgressAllMapsKey, info.allMaps);
  visit(kProgressFailedMapsKey, info.failedMaps);
  visit(kProgressSuccessfulMapsKey, info.successfulMaps);
  visit(kProgressFailedMapKey, info.failedMap);
  visit(kProgressSyncUploadFileKey, info.syncUploadFiles);
  visit(kProgressSyncUploadSentKey, info.syncUploadSent);
  visit(kProgressSyncUploadSetAsideKey, info.syncUploadSetAside);
  visit(kProgressSyncFileTypeKey, info.syncFileType);
  visit(kProgressSyncIsLocalFileKey, info.syncIsLocalFile);
}

// ---- Values as the dictionary holds them

template <typename T>
QVariant toVariant(const T& value) {
  return QVariant::fromValue(value);
}

QVariant toVariant(const SetAsideUpload& file) {
  return QVariantMap{{QString::fromLatin1(kSetAsideNameKey), file.name},
                     {QString::fromLatin1(kSetAsideReasonKey), file.reason},
                     {QString::fromLatin1(kSetAsideNewKey), file.isNew}};
}

template <typename T>
QVariant toVariant(const QList<T>& values) {
  QVariantList list;
  list.reserve(values.size());
  for (const T& value : values) list.append(toVariant(value));
  return list;
}

QVariant toVariant(const ProgressResponse& response) {
  return std::visit([](const auto& value) { return toVariant(value); }, response);
}

// ---- And back: the value when it has the field's type exactly

template <typename T>
std::optional<T> fromVariant(const QVariant& value, std::type_identity<T> = {}) {
  if (value.metaType() != QMetaType::fromType<T>()) return std::nullopt;
  return value.value<T>();
}

std::optional<SetAsideUpload> fromVariant(const QVariant& value, std::type_identity<SetAsideUpload>) {
  if (value.metaType() != QMetaType::fromType<QVariantMap>()) return std::nullopt;
  const QVariantMap map = value.toMap();
  const auto name = fromVariant<QString>(map.value(QString::fromLatin1(kSetAsideNameKey)));
  const auto reason = fromVariant<QString>(map.value(QString::fromLatin1(kSetAsideReasonKey)));
  const auto isNew = fromVariant<bool>(map.value(QString::fromLatin1(kSetAsideNewKey)));
  if (map.size() != 3 || !name || !reason || !isNew) return std::nullopt;
  return SetAsideUpload{*name, *reason, *isNew};
}

template <typename T>
std::optional<QList<T>> fromVariant(const QVariant& value, std::type_identity<QList<T>>) {
  if (value.metaType() != QMetaType::fromType<QVariantList>()) return std::nullopt;
  QList<T> list;
  for (const QVariant& element : value.toList()) {
    std::optional<T> each = fromVariant(element, std::type_identity<T>{});
    if (!each) return std::nullopt;
    list.append(std::move(*each));
  }
  return list;
}

// The first alternative whose type the value has (a list of settings for any list).
template <size_t... I>
std::optional<ProgressResponse> responseOf(const QVariant& value, std::index_sequence<I...>) {
  std::optional<ProgressResponse> found;
  const auto tryOne = [&](auto identity) {
    if (found) return;
    if (auto alternative = fromVariant(value, identity)) found = ProgressResponse(std::move(*alternative));
  };
  (tryOne(std::type_identity<std::variant_alternative_t<I, ProgressResponse>>{}), ...);
  return found;
}

std::optional<ProgressResponse> fromVariant(const QVariant& value, std::type_identity<ProgressResponse>) {
  return responseOf(value, std::make_index_sequence<std::variant_size_v<ProgressResponse>>{});
}

QString typeName(const QVariant& value) {
  return value.isValid() ? QString::fromLatin1(value.metaType().name()) : QStringLiteral("nil");
}

}  // namespace

bool ProgressInfo::isEmpty() const { return *this == ProgressInfo{}; }

void ProgressInfo::encodeWithCoder(Coder& coder) const {
  QVariantMap parts;
  forEachField(*this, [&](const char* key, const auto& field) {
    if (field) parts.insert(QString::fromLatin1(key), toVariant(*field));
  });
  coder.encodeDictionary(parts);
}

ProgressInfo ProgressInfo::decode(Decoder& decoder) {
  const QVariantMap parts = decoder.decodeDictionary();
  ProgressInfo info;
  if (decoder.hasError()) return info;
  qsizetype known = 0;
  forEachField(info, [&](const char* key, auto& field) {
    const auto it = parts.constFind(QString::fromLatin1(key));
    if (it == parts.constEnd() || decoder.hasError()) return;
    ++known;
    using Field = typename std::remove_reference_t<decltype(field)>::value_type;
    field = fromVariant(*it, std::type_identity<Field>{});
    if (!field) decoder.fail(QStringLiteral("The progress info's %1 holds a %2").arg(it.key(), typeName(*it)));
  });
  if (decoder.hasError()) return {};
  if (known != parts.size()) {
    for (auto it = parts.constBegin(); it != parts.constEnd(); ++it) {
      bool isField = false;
      forEachField(info, [&](const char* key, auto&) { isField = isField || it.key() == QLatin1String(key); });
      if (!isField) decoder.fail(QStringLiteral("The progress info holds no %1").arg(it.key()));
      if (!isField) break;
    }
    return {};
  }
  return info;
}
