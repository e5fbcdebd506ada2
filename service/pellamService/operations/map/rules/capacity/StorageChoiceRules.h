#pragma once
// The capacity rules for a device with room enough: InternalInstallRule puts the map and all its
// additions on internal storage; SDRule splits the additions between internal storage and the SD
// card and may put the map itself on the card; SuppMaps1Rule puts the map on the card as the
// first supplementary map while its additions stay internal. Their prerequisites (insert,
// replace or confirm a card, confirm an internal install) never stop the evaluation, so a later
// rule's success wins.

#include "service/pellamService/operations/map/rules/MapRules.h"

class InternalInstallRule : public CapacityRule {
 public:
  std::optional<CapacityRuleEvaluation> evaluate(const EvaluateMapRequest& request, const XMLDevicePtr& device,
                                                 const Projection& projection) const override;
};

// Where SDRule puts what: the additions for each storage and the map's storage.
struct DestinationVolumes {
  QList<AdditionalContentExPtr> internalAdditions;
  QList<AdditionalContentExPtr> sdAdditions;
  quint64 mapDestinationVolume = kStorageLocationInternal;
};

class SDRule : public CapacityRule {
 public:
  std::optional<CapacityRuleEvaluation> evaluate(const EvaluateMapRequest& request, const XMLDevicePtr& device,
                                                 const Projection& projection) const override;

  // The additions, smallest first: those the card cannot take stay internal (nothing when they
  // do not fit), the map goes internal when it fits beside them, then the others internal while
  // they fit and to the card from the first that does not.
  static std::optional<DestinationVolumes> calculateInstallLocations(const Projection& projection,
                                                                     const XMLDevice& device);
  // The map's path on the card; null when none can be named.
  static QString getSDMapPath(const XMLDevice& device, const EvaluateMapRequest& request, const Projection& projection);
  // Any preprogrammed-map data type has a location that may also live on the card.
  static bool dtlxMapSupported(const XMLDevice& device);
  // The "NMaps" data type has a location with a file extension.
  static bool nMapSupported(const XMLDevice& device);
};

class SuppMaps1Rule : public CapacityRule {
 public:
  std::optional<CapacityRuleEvaluation> evaluate(const EvaluateMapRequest& request, const XMLDevicePtr& device,
                                                 const Projection& projection) const override;

  // The "SupplementalMaps1" data type has a location with a file base and an extension.
  static bool isSupported(const XMLDevice& device);
  // That location's file; null without one.
  static QString getMapPath(const XMLDevice& device);
};
