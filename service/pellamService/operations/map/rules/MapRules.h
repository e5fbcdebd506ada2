#pragma once
// The planning rules of a map update and what travels between them and the map update
// operation:
//  - TransformRule: rewrites the request for a device (its update, for instance) or gives it back
//    unchanged; the operation passes the request through its transform rules in order.
//  - CapacityRule: decides from a storage projection (Projection.h) where the update fits, and
//    answers with a CapacityRuleEvaluation: a success with InstallInstructions, prerequisites the
//    user must settle, or a failure or "does not apply". evaluateCapacityRules is the contract by
//    which the operation combines them.
//  - InstallInstructions: where the map and each addition go and which files go first; they turn
//    downloaded additions into InstallableItems.
// Rules keep no state: one instance serves every map update, on any thread. The records are
// made once and only read afterwards.

#include "core/updates/map/MapInstallRequests.h"
#include "service/pellamService/operations/map/rules/EvaluateMapRequest.h"
#include "service/pellamService/operations/map/rules/Projection.h"

#include <QList>
#include <memory>
#include <optional>

class XMLDevice;
using XMLDevicePtr = std::shared_ptr<XMLDevice>;

// One file to copy to the device.
class InstallableItem {
 public:
  InstallableItem(QString partNumber, QString sourcePath, QString destinationPath, quint64 mapLocation, QString md5)
      : mPartNumber(std::move(partNumber)),
        mSourcePath(std::move(sourcePath)),
        mDestinationPath(std::move(destinationPath)),
        mDestinationVolume(mapLocation),
        mMd5(std::move(md5)) {}

  const QString& partNumber() const { return mPartNumber; }
  // The name of the downloaded file in the update's download folder.
  const QString& sourcePath() const { return mSourcePath; }
  // Its path on the destination storage.
  const QString& destinationPath() const { return mDestinationPath; }
  quint64 destinationVolume() const { return mDestinationVolume; }
  const QString& md5() const { return mMd5; }

  bool operator==(const InstallableItem&) const = default;

 private:
  QString mPartNumber;
  QString mSourcePath;
  QString mDestinationPath;
  quint64 mDestinationVolume;
  QString mMd5;
};

class InstallInstructions {
 public:
  InstallInstructions(XMLDevicePtr device, QString mapInstallPath, quint64 mapLocation,
                      QList<AdditionalContentExPtr> internalContent, QStringList internalFilesToRemove,
                      QList<AdditionalContentExPtr> sdContent, QStringList sdFilesToRemove);

  const XMLDevicePtr& device() const { return mDevice; }
  const QList<AdditionalContentExPtr>& internalContent() const { return mInternalContent; }
  // Standard-form paths (Projection.h).
  const QStringList& internalFilesToRemove() const { return mInternalFilesToRemove; }
  const QList<AdditionalContentExPtr>& sdContent() const { return mSdContent; }
  const QStringList& sdFilesToRemove() const { return mSdFilesToRemove; }
  // Where the map file goes: the storage and its path there.
  quint64 mapVolume() const { return mMapVolume; }
  const QString& mapPath() const { return mMapPath; }

  // The downloaded additions that these instructions place (recognised by their content key,
  // internal storage first), each with its destination, in the order given; the others are
  // passed over with a log line.
  QList<InstallableItem> getAdditionInstallables(const QList<AdditionalContentExPtr>& downloaded) const;

 private:
  XMLDevicePtr mDevice;
  QList<AdditionalContentExPtr> mInternalContent;
  QStringList mInternalFilesToRemove;
  QList<AdditionalContentExPtr> mSdContent;
  QStringList mSdFilesToRemove;
  quint64 mMapVolume;
  QString mMapPath;
};

class CapacityRuleEvaluation {
 public:
  enum Result : qint32 { kSuccess = 0, kPrerequisitesNeeded = 1, kNotApplied = 2 };

  // Stops the evaluation.
  static CapacityRuleEvaluation createSuccess(const InstallInstructions& instructions);
  // Stops the evaluation.
  static CapacityRuleEvaluation createFailure();
  // Lets the next rule run.
  static CapacityRuleEvaluation createUnapplied();
  static CapacityRuleEvaluation createWithPrereq(const Prerequisite& prerequisite, bool stopProcessing);
  // None stays none (it then adds nothing to the gathered prerequisites).
  static CapacityRuleEvaluation createWithPrereqs(const std::optional<QList<Prerequisite>>& prerequisites,
                                                  bool stopProcessing);

  qint32 ruleResult() const { return mRuleResult; }
  bool stopProcessing() const { return mStopProcessing; }
  const std::optional<QList<Prerequisite>>& prerequisites() const { return mPrerequisites; }
  const std::optional<InstallInstructions>& instructions() const { return mInstructions; }

 private:
  CapacityRuleEvaluation(qint32 result, bool stopProcessing, std::optional<InstallInstructions> instructions,
                         std::optional<QList<Prerequisite>> prerequisites);

  qint32 mRuleResult;
  bool mStopProcessing;
  std::optional<InstallInstructions> mInstructions;
  std::optional<QList<Prerequisite>> mPrerequisites;
};

class TransformRule {
 public:
  virtual ~TransformRule() = default;
  // The request to use from now on: this one, or a changed copy.
  virtual EvaluateMapRequest evaluate(const EvaluateMapRequest& request, const XMLDevicePtr& device,
                                      const DeviceAgentSource& deviceIO) const = 0;
};

class CapacityRule {
 public:
  virtual ~CapacityRule() = default;
  // None when the rule has nothing to say (it is then passed over).
  virtual std::optional<CapacityRuleEvaluation> evaluate(const EvaluateMapRequest& request, const XMLDevicePtr& device,
                                                         const Projection& projection) const = 0;
};

using TransformRules = QList<std::shared_ptr<const TransformRule>>;
using CapacityRules = QList<std::shared_ptr<const CapacityRule>>;

// The request after every transform rule, each seeing what the one before gave.
EvaluateMapRequest applyTransformRules(const TransformRules& rules, const EvaluateMapRequest& request,
                                       const XMLDevicePtr& device, const DeviceAgentSource& deviceIO);

// What the capacity rules decide together: the rules are asked in order until one stops the
// evaluation; the first success with instructions gives them, and every evaluation that needs
// prerequisites adds all of its own, in order.
struct CapacityDecision {
  QList<CapacityRuleEvaluation> evaluations;
  std::optional<InstallInstructions> instructions;
  QList<Prerequisite> prerequisites;
};
CapacityDecision evaluateCapacityRules(const CapacityRules& rules, const EvaluateMapRequest& request,
                                       const XMLDevicePtr& device, const Projection& projection);
