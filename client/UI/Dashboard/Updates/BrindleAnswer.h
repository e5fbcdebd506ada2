#pragma once
// The automotive OEM family's answer to a map update check (regional-section maps), as the
// dashboard and its OEM pod read it from the service's typed answer. No answer is a failed check.

#include "core/services/brindle/BrindleRecords.h"
#include "core/updates/UpdateGroup.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

inline constexpr quint64 kBrindleMapUpdateType = 0x100000;

struct BrindleMapOffer {
  QString identifier;  // the offer's update key identifier
  QString displayName;
  QString releaseVersion;
  QString mapRelease;  // the release's product group name
  quint64 totalSizeOfContent = 0;
  BrindleMapUpdate record;  // the offer as it crossed the connection

  static BrindleMapOffer fromUpdate(const BrindleMapUpdate& update);
  AnyUpdateKey updateKey() const { return GenericUpdateKey(identifier, kBrindleMapUpdateType); }
  std::optional<QUrl> eulaUrl() const { return record.eulaUrl(); }
};

struct BrindleUpdatesAnswer {
  QList<BrindleMapOffer> mapUpdates;
  QList<BrindleMapOffer> reinstalls;
  QDateTime expirationDate;
  QList<BrindlePurchasableUpdate> purchasableUpdates;

  static std::optional<BrindleUpdatesAnswer> fromResponse(const std::optional<BrindleUpdatesResponse>& response);

  // The update group of the answer: one map entry per update key (a reinstall replaces an
  // update of the same key), the expiration date, and one map for sale per purchasable
  // update in the answer's order. An empty group for no answer.
  static UpdateGroup updateGroup(const std::optional<BrindleUpdatesAnswer>& answer, quint32 unitId);
};
