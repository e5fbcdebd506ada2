#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationToken.h"
#include "core/updates/UpdateKey.h"

#include <QHash>
#include <gtest/gtest.h>

namespace {

TEST(OperationToken, EqualityAndHash) {
  const OperationToken a(QStringLiteral("Software-006-B1234-00-3"), kOperationTypeSoftwareUpdate);
  const OperationToken b(QString(QStringLiteral("Software-006-B1234-00-")) + QString::number(3),
                         kOperationTypeSoftwareUpdate);
  const OperationToken otherType(a.identifier(), kOperationTypeRequiredSoftwareUpdate);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_NE(a, otherType);
  EXPECT_EQ(a.hash(), (31 + stringHash(a.identifier())) * 31 + kOperationTypeSoftwareUpdate);

  QHash<OperationToken, int> table{{a, 1}};
  EXPECT_EQ(table.value(b), 1);
  EXPECT_FALSE(table.contains(otherType));
}

TEST(DeviceOpProgress, BarriersAndCompletion) {
  MutableDeviceOpProgress progress(OperationToken(QStringLiteral("SyncUpload-7"), kOperationTypeSyncUpload));
  EXPECT_EQ(progress.phase(), kPhaseNotStarted);
  EXPECT_EQ(progress.barriers(), 0u);

  progress.setBarriers(kBarrierDeviceNotMounted);
  EXPECT_TRUE(progress.hasBarrier(kBarrierDeviceNotMounted));
  EXPECT_FALSE(progress.hasBarrier(kBarrierDeviceNotMounted | kBarrierNoDeviceAccess));
  progress.setBarriers(kBarrierDeviceNotMounted | kBarrierNoDeviceAccess);
  EXPECT_TRUE(progress.hasBarrier(kBarrierDeviceNotMounted | kBarrierNoDeviceAccess));

  const QList<std::pair<qint32, bool>> phases{{kPhaseNotStarted, false}, {kPhaseCopying, false},
                                              {kPhaseSucceeded, true},   {kPhaseFailed, true},
                                              {kPhaseCanceled, true},    {kPhaseWaitingForResource, false}};
  for (const auto& [phase, complete] : phases) {
    progress.setPhase(phase);
    EXPECT_EQ(progress.isComplete(), complete) << phase;
  }

  progress.setDisplayName(QStringLiteral("Sync"));
  progress.setPhase(kPhaseCopying);
  progress.setPercentComplete(0.5);
  EXPECT_EQ(progress.description(), QStringLiteral("[Sync] Phase:6 Barriers:12 Progress 0.500000%"));
  EXPECT_EQ(phaseName(kPhaseWaitingForResource), QStringLiteral("WaitingForResource"));
  EXPECT_EQ(operationTypeTelemetryName(kOperationTypeBackup), QStringLiteral("BackupAutomotive"));
  EXPECT_TRUE(operationTypeTelemetryName(kOperationTypeDeviceAttached).isEmpty());
}

}  // namespace
