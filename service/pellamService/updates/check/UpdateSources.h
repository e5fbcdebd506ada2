#pragma once
// The kinds of an update check whose queries belong to other features: downloadable content
// and safety cameras, universal maps, the fitness service's queue and watch apps. A check asks
// them through these interfaces; each answers once, on the main thread. The null forms answer
// at once that there is nothing (no updates, no error) until the features provide their own.

#include "core/updates/UpdateGroup.h"
#include "core/updates/universalmap/UniversalMapRecords.h"
#include "platform/Error.h"

#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class XMLDevice;

class ContentUpdateSource {
 public:
  struct Answer {
    UpdateGroup::ObjectsByKey safetyCameraUpdates;
    UpdateGroup::ObjectsByKey dlcUpdates;
  };
  // An answer, or the error of the query.
  using Block = std::function<void(const std::optional<Answer>& answer, const std::optional<Error>& error)>;
  virtual ~ContentUpdateSource() = default;
  // With a content URL (from a web-install manifest) the query goes there; else to the
  // maker's service with the locale.
  virtual void checkContentUpdates(const std::shared_ptr<const XMLDevice>& device, const std::optional<QUrl>& url,
                                   const QString& locale, Block block);
};

class UniversalMapSource {
 public:
  struct Answer {
    QList<UniversalMap> updates;
    QList<UniversalMap> reinstalls;
  };
  using Block = std::function<void(const Answer& answer)>;
  virtual ~UniversalMapSource() = default;
  // The offers not restricted to the country; a failed query answers none.
  virtual void checkUniversalMaps(const std::shared_ptr<const XMLDevice>& device, const QString& countryCode,
                                  Block block);
};

class KinexaQueueSource {
 public:
  using Block = std::function<void(const UpdateGroup::SyncUpdatesByKey& queue, const std::optional<Error>& error)>;
  virtual ~KinexaQueueSource() = default;
  // The items the fitness service queued for the device but its true-up data; none for a device
  // without sign-in data; an error when the query failed.
  virtual void checkQueue(const std::shared_ptr<const XMLDevice>& device, Block block);
};

class ZantrioAppSource {
 public:
  // The updates of the installed store apps; nothing when the installed apps could not be read
  // (the previous updates are kept).
  using Block =
      std::function<void(const std::optional<UpdateGroup::ObjectsByKey>& updates, const std::optional<Error>& error)>;
  virtual ~ZantrioAppSource() = default;
  virtual void checkAppUpdates(const std::shared_ptr<const XMLDevice>& device, Block block);
};

struct UpdateSources {
  std::shared_ptr<ContentUpdateSource> content = std::make_shared<ContentUpdateSource>();
  std::shared_ptr<UniversalMapSource> universalMaps = std::make_shared<UniversalMapSource>();
  std::shared_ptr<KinexaQueueSource> kinexaQueue = std::make_shared<KinexaQueueSource>();
  std::shared_ptr<ZantrioAppSource> zantrioApps = std::make_shared<ZantrioAppSource>();
};
