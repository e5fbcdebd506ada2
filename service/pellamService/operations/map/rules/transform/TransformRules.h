#pragma once
// The transform rules that rewrite a map update for one device before it is planned against the
// device's storage (the map update operation runs them in this order):
//  - Pavlin500Rule gives a hybrid-map navigator the topographic map with every region;
//  - ParentRegionRule recommends the root regions instead of a sub-region, on a device with a card
//    that no map was installed to yet;
//  - IrrelevantAdditionsRule leaves out reinstall-only additions the device holds already, and
//    keeps their files off the removal lists;
//  - QMap3DRule gives the 3D map file the number of the map it goes with.
// Each gives back the request unchanged (with its log line) or a changed copy; the request and
// update given are never changed.

#include "service/pellamService/operations/map/rules/MapRules.h"

class Pavlin500Rule : public TransformRule {
 public:
  EvaluateMapRequest evaluate(const EvaluateMapRequest& request, const XMLDevicePtr& device,
                              const DeviceAgentSource& deviceIO) const override;
  // A copy of the region with the topographic map added, also in its smaller regions.
  static MapContentPtr transform(const MapContentPtr& content);
};

class ParentRegionRule : public TransformRule {
 public:
  EvaluateMapRequest evaluate(const EvaluateMapRequest& request, const XMLDevicePtr& device,
                              const DeviceAgentSource& deviceIO) const override;
  // The root region of a content among all contents (itself when it has no parent); none when a
  // parent is missing or the parents turn in a circle.
  static MapContentExPtr getRootContent(const MapContentExPtr& content, const QList<MapContentExPtr>& allContent);
};

class IrrelevantAdditionsRule : public TransformRule {
 public:
  EvaluateMapRequest evaluate(const EvaluateMapRequest& request, const XMLDevicePtr& device,
                              const DeviceAgentSource& deviceIO) const override;
  // The reinstall-only additions of the region that the device holds already: by a versioned
  // update file of their part number, else by their file in a location of their data type.
  static QList<AdditionalContentExPtr> irrelevantAdditions(const MapContentEx& content, const XMLDevice& device,
                                                           const DeviceAgentSource& deviceIO);
};

class QMap3DRule : public TransformRule {
 public:
  EvaluateMapRequest evaluate(const EvaluateMapRequest& request, const XMLDevicePtr& device,
                              const DeviceAgentSource& deviceIO) const override;
  // The first run of decimal digits in the name; null without one.
  static QString findAppendedCharacter(const QString& name);
  // A copy of the region whose 3D map addition has that file name, also in its smaller regions.
  static MapContentPtr transform(const MapContentPtr& content, const QString& renamedString);
};
