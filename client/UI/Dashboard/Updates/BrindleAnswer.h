#pragma once
// The automotive OEM family's answer to a map update check (regional-section maps), as the
// dashboard and its OEM pod read it. The service sends it as an untyped value: a map with the
// lists "mapUpdates" and "reinstalls" (each offer a map of named fields) and "expirationDate";
// the typed answer registers its own reader when it is built in. No value, or one that is no
// answer, is a failed check.

#include "core/updates/UpdateGroup.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

inline constexpr quint64 kBrindleMapUpdateType = 0x100000;

struct BrindleMapOffer {
  QString identifier;       // the offer's update key identifier
  QString displayName;
  QString releaseVersion;
  QString mapRelease;
  QString partNumber;       // empty: not purchasable
  quint64 totalSizeOfContent = 0;
  QVariant record;          // the offer as it crossed the connection

  AnyUpdateKey updateKey() const { return GenericUpdateKey(identifier, kBrindleMapUpdateType); }
  bool isPurchasable() const { return !partNumber.isEmpty(); }
};

struct BrindleUpdatesAnswer {
  QList<BrindleMapOffer> mapUpdates;
  QList<BrindleMapOffer> reinstalls;
  QDateTime expirationDate;

  using Reader = std::function<std::optional<BrindleUpdatesAnswer>(const QVariant&)>;
  static std::optional<BrindleUpdatesAnswer> fromVariant(const QVariant& value);
  static void setReader(Reader reader);

  // The update group of the answer: one map entry per update key (a reinstall replaces an
  // update of the same key), the expiration date, and one purchasable map per purchasable
  // update in the answer's order. An empty group for no answer.
  static UpdateGroup updateGroup(const std::optional<BrindleUpdatesAnswer>& answer, quint32 unitId);
};
