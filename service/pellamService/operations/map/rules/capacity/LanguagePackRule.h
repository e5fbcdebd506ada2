#pragma once
// The capacity rule that makes a map update fit internal storage by leaving out language files:
// the content's additions and the device's installed software of locales the user does not keep
// (the locales the user chose, else the device's language-pack locales, else all of them). When
// that is not enough it asks which language to keep, provided the map fits with one pack left.
// Its prerequisites never stop the evaluation.

#include "core/updates/FirmwareUpdate.h"
#include "service/pellamService/operations/map/rules/MapRules.h"

// The language-specific files of one locale, gathered during one evaluation.
struct LanguagePackGroup {
  MutableLanguagePackUpdate languagePack;
  QList<AdditionalContentExPtr> additions;
  QList<FirmwareUpdate> firmwares;
};

class LanguagePackRule : public CapacityRule {
 public:
  std::optional<CapacityRuleEvaluation> evaluate(const EvaluateMapRequest& request, const XMLDevicePtr& device,
                                                 const Projection& projection) const override;
};
