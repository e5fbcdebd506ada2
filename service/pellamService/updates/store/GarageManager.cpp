#include "service/pellamService/updates/store/GarageManager.h"

#include "core/Shared/Query/GetGarageItemsDelegate.h"
#include "core/Shared/Query/ServerRequest.h"
#include "platform/Log.h"

std::shared_ptr<GarageManager> GarageManager::create() { return std::shared_ptr<GarageManager>(new GarageManager()); }

void GarageManager::downloadGarageItemsWithBlock(Completion block) {
  const std::weak_ptr<GarageManager> weak = weak_from_this();
  performTypedRequest(
      std::make_shared<GetGarageItemsDelegate>(),
      [weak, block = std::move(block)](const std::optional<Catalogue>& items, const std::optional<Error>& error) {
        const auto manager = weak.lock();
        if (error || !items) {
          const Error failure = error.value_or(Error());
          DLOG_WARN("Error getting garage items: {}", failure.localizedDescription());
          if (block) block(std::nullopt, failure);
          return;
        }
        if (manager) {
          std::lock_guard lock(manager->mMutex);
          manager->mGarageItems = *items;
        }
        if (block) block(*items, std::nullopt);
      });
}

std::optional<GarageManager::Catalogue> GarageManager::getGarageItemsForceCheck(bool force, Completion completion) {
  if (!force) {
    if (auto kept = garageItems()) return kept;
  }
  downloadGarageItemsWithBlock(std::move(completion));
  return std::nullopt;
}

std::optional<GarageManager::Catalogue> GarageManager::garageItems() const {
  std::lock_guard lock(mMutex);
  return mGarageItems;
}

std::optional<GarageItem> GarageManager::item(const GarageUpdateKey& key) const {
  std::lock_guard lock(mMutex);
  if (!mGarageItems) return std::nullopt;
  const auto it = mGarageItems->constFind(key);
  if (it != mGarageItems->constEnd()) return *it;
  for (const GarageItem& item : *mGarageItems) {
    const auto member = item.collectionItems().constFind(key);
    if (member != item.collectionItems().constEnd()) return *member;
  }
  return std::nullopt;
}
