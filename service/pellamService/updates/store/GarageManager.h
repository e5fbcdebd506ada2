#pragma once
// The garage catalogue of the service: the add-on content items of automotive devices, fetched
// from the web service ("Lorvan/Garage/AllContent") and kept until a later fetch succeeds (a
// failed fetch keeps the last catalogue). The IPC server owns the one manager; the service fetches
// at start-up, forced, and the installs look their items up here for the digest the user
// interface does not send.
//
// Threads: the fetch runs in the background; its block is called on the main thread; the kept
// catalogue has a lock of its own.

#include "core/updates/Garage.h"
#include "platform/Error.h"

#include <functional>
#include <mutex>
#include <optional>

class GarageManager : public std::enable_shared_from_this<GarageManager> {
 public:
  using Catalogue = GarageItem::ItemsByKey;
  using Completion = std::function<void(const std::optional<Catalogue>& items, const std::optional<Error>& error)>;

  static std::shared_ptr<GarageManager> create();

  void downloadGarageItemsWithBlock(Completion block);
  // The kept catalogue when there is one and `force` is false; otherwise nothing now, and a
  // fetch whose outcome goes to `completion` (the client's garageItemsAvailable).
  std::optional<Catalogue> getGarageItemsForceCheck(bool force, Completion completion);
  // The kept catalogue; nothing before the first fetch succeeded.
  std::optional<Catalogue> garageItems() const;
  // The catalogue's item of a key (also a member of a collection), with its digest.
  std::optional<GarageItem> item(const GarageUpdateKey& key) const;

 private:
  GarageManager() = default;
  mutable std::mutex mMutex;
  std::optional<Catalogue> mGarageItems;
};
