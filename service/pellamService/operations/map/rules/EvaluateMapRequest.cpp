#include "service/pellamService/operations/map/rules/EvaluateMapRequest.h"

EvaluateMapRequest::EvaluateMapRequest(MapUpdateEx update, QString partNumber, bool sdInstall, bool internalInstall,
                                       bool performBackup, const std::optional<QStringList>& locales)
    : mUpdateEx(std::move(update)),
      mPartNumber(std::move(partNumber)),
      mAllowSDInstall(sdInstall),
      mAllowInternalInstall(internalInstall),
      mPerformBackup(performBackup),
      mLocales(locales.value_or(QStringList())) {}

EvaluateMapRequest::EvaluateMapRequest(MapUpdateEx update, QString partNumber)
    : EvaluateMapRequest(std::move(update), std::move(partNumber), false, true, false, std::nullopt) {}

MutableEvaluateMapRequest EvaluateMapRequest::mutableCopy() const { return MutableEvaluateMapRequest(*this); }
