#pragma once
// The capacity rules for a full region that does not suit the device, and for the maps of
// automotive-OEM head units:
//  - SmallerRegionRule offers the update's regions that fit internal storage;
//  - ForceInterrogatorRule makes that choice appear whenever the overrides property list says
//    "always_show_change_region" (it reads the list at every evaluation);
//  - Under2GBRule limits the older navigators, whose preprogrammed map may not exceed 2 GiB;
//  - AutoOemRule places the map of a head unit, through the SD card that carries the update to
//    the car or on removable media, and DuzoraAoemRule also removes one car maker's units' "qcd"
//    software files;
//  - AutoOemSmallerRegionRule is the smaller-region rule holding a free-space ledger (not in the
//    map update operation's default list).

#include "service/pellamService/operations/map/rules/MapRules.h"
#include "service/pellamService/updates/map/FreeSpaceLedger.h"

// The largest preprogrammed map the older navigators take.
inline constexpr quint64 kMaxPromSizeForOlderDevices = 2147483648;

class SmallerRegionRule : public CapacityRule {
 public:
  std::optional<CapacityRuleEvaluation> evaluate(const EvaluateMapRequest& request, const XMLDevicePtr& device,
                                                 const Projection& projection) const override;
  // The region (its map and additions, less what the install may remove) is smaller than the
  // free internal space.
  static bool regionFits(const MapContent& region, const Projection& projection);
};

class AutoOemSmallerRegionRule : public SmallerRegionRule {
 public:
  explicit AutoOemSmallerRegionRule(std::shared_ptr<FreeSpaceLedger> ledger) : mLedger(std::move(ledger)) {}
  const std::shared_ptr<FreeSpaceLedger>& ledger() const { return mLedger; }
  // The smaller of the ledger's internal and portable-media space.
  quint64 freeSpaceForProjection(const Projection& projection) const;

 private:
  std::shared_ptr<FreeSpaceLedger> mLedger;
};

class ForceInterrogatorRule : public CapacityRule {
 public:
  static constexpr char kOverrideKey[] = "always_show_change_region";
  std::optional<CapacityRuleEvaluation> evaluate(const EvaluateMapRequest& request, const XMLDevicePtr& device,
                                                 const Projection& projection) const override;
};

class Under2GBRule : public CapacityRule {
 public:
  std::optional<CapacityRuleEvaluation> evaluate(const EvaluateMapRequest& request, const XMLDevicePtr& device,
                                                 const Projection& projection) const override;
  // Fits as for SmallerRegionRule, with a map of at most 2 GiB.
  static bool regionFits(const MapContent& region, const Projection& projection);
  // The model is one of the older navigators (ignoring case).
  static bool isUnder2GbPromUnit(const QString& model);
};

class AutoOemRule : public CapacityRule {
 public:
  std::optional<CapacityRuleEvaluation> evaluate(const EvaluateMapRequest& request, const XMLDevicePtr& device,
                                                 const Projection& projection) const override;
  // The region, less what the install may remove, is at most the free space.
  static bool regionFits(const MapContent& region, quint64 freeSpace, quint64 sizeOfRemovableFiles);
};

class DuzoraAoemRule : public AutoOemRule {
 public:
  std::optional<CapacityRuleEvaluation> evaluate(const EvaluateMapRequest& request, const XMLDevicePtr& device,
                                                 const Projection& projection) const override;
};
