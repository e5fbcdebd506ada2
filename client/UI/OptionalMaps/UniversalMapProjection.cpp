#include "client/UI/OptionalMaps/UniversalMapProjection.h"

#include "client/UI/Util/ServiceClient.h"
#include "core/device/ClientDevice.h"

#include <algorithm>

size_t qHash(const FileKey& key, size_t seed) noexcept { return qHashMulti(seed, quint8(key.volume), key.path); }

namespace {

struct DeviceFiles {
  IPCServiceProtocol* service;
  quint32 unitID;

  // The file's size on the volume, or nothing when it is not there.
  std::optional<qint64> existingSize(const QString& path, DestinationVolume volume) const {
    if (!service) return std::nullopt;
    const quint64 location = quint64(volume);
    if (!service->getFileExists(path, unitID, location)) return std::nullopt;
    return service->getSizeOfFile(path, unitID, location);
  }
};

const DeliverableOption* sizedDeliverable(const Content& content) {
  const auto& options = content.deliverableOptions();
  const auto it = std::find_if(options.begin(), options.end(),
                               [](const DeliverableOption& d) { return d.type() == DeliverableOption::kSizedType; });
  return it == options.end() ? nullptr : &*it;
}

bool installsInternal(MapAction action) {
  return action == MapAction::InstallInternal || action == MapAction::UpdateInternal ||
         action == MapAction::MoveToInternal;
}

bool installsRemovable(MapAction action) {
  return action == MapAction::InstallRemovable || action == MapAction::UpdateRemovable ||
         action == MapAction::MoveToRemovable;
}

}  // namespace

const std::array<DestinationVolume, 2>& UniversalMapProjection::volumes() {
  static const std::array<DestinationVolume, 2> kVolumes{DestinationVolume::Internal, DestinationVolume::Removable};
  return kVolumes;
}

MapProjection UniversalMapProjection::Create(const ClientDevice& device, const UniversalMap& map,
                                             const MapInstallOption& option, MapAction action) {
  const DeviceFiles files{ServiceClient::shared().service(), device.unitID()};
  MapProjection result;
  for (const DestinationVolume volume : volumes()) {
    for (const FileToRemove& remove : map.filesToRemove()) {
      if (remove.fileName().isEmpty()) continue;
      const auto size = files.existingSize(remove.fileName(), volume);
      if (!size) continue;
      result.insert(FileKey{volume, remove.fileName()}, action == MapAction::None ? 0 : -*size);
    }
  }
  if (!installsInternal(action) && !installsRemovable(action)) return result;
  for (const Content& content : option.files()) {
    const DeliverableOption* deliverable = sizedDeliverable(content);
    if (!deliverable) continue;
    const bool onCard = installsRemovable(action) && !content.externalFileName().isEmpty();
    const FileKey key = onCard ? FileKey{DestinationVolume::Removable, content.externalFileName()}
                               : FileKey{DestinationVolume::Internal, content.fileName()};
    if (key.path.isEmpty()) continue;
    qint64 change = qint64(std::min<quint64>(deliverable->sizeInBytes(), quint64(INT64_MAX)));
    if (const auto existing = files.existingSize(key.path, key.volume)) change -= *existing;
    result.insert(key, change);
  }
  return result;
}

bool exceedsFreeSpace(qint64 total, quint64 freeSpace) { return total > 0 && quint64(total) > freeSpace; }

void CompositeProjection::add(const MapProjection& projection) {
  for (auto it = projection.begin(); it != projection.end(); ++it) mEntries[it.key()].append(it.value());
}

VolumeSizes CompositeProjection::reduce(const QHash<FileKey, QList<qint64>>& entries) {
  VolumeSizes totals{0, 0};
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it.value().isEmpty()) continue;
    totals[std::size_t(it.key().volume)] += *std::max_element(it.value().begin(), it.value().end());
  }
  return totals;
}

VolumeSizes CompositeProjection::totals() const { return reduce(mEntries); }

VolumeSizes CompositeProjection::project(const MapProjection& current, const MapProjection& alternative) const {
  QHash<FileKey, QList<qint64>> copy = mEntries;
  for (auto it = current.begin(); it != current.end(); ++it) {
    const auto entry = copy.find(it.key());
    if (entry == copy.end()) continue;
    entry->removeOne(it.value());
    if (entry->isEmpty()) copy.erase(entry);
  }
  for (auto it = alternative.begin(); it != alternative.end(); ++it) copy[it.key()].append(it.value());
  return reduce(copy);
}
