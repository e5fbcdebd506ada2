#include "core/IPC/ServiceStatus.h"
#include "core/IPC/SharedRecords.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationToken.h"
#include "core/tests/RoundTrip.h"
#include "core/updates/UpdateKey.h"

#include <gtest/gtest.h>

#include <QHash>

namespace {

TEST(OperationToken, EqualityAndHash) {
  const OperationToken a(QStringLiteral("Software-006-B1234-00-3"), kOperationTypeSoftwareUpdate);
  const OperationToken b(QString(QStringLiteral("Software-006-B1234-00-")) + QString::number(3), kOperationTypeSoftwareUpdate);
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

TEST(OperationRecords, RoundTrip) {
  registerSharedRecordClasses();
  const OperationToken token(QStringLiteral("MapUpdate-key-9"), kOperationTypeDeviceMapUpdate);

  MutableDeviceOpProgress full(token);
  full.setDisplayName(QStringLiteral("City Navigator"));
  full.setPhase(kPhaseWaitingForResource);
  full.setBarriers(kBarrierInstallOptionsRequested | kBarrierFirstCustom);
  full.setUserInfo({{QString::fromLatin1(kProgressErrorKey),
                     QVariant::fromValue(Error::errorWithDomain(QStringLiteral("VastelErrorDomain"), 99, QStringLiteral("Disk full")))},
                    {QStringLiteral("nested"), QVariant::fromValue(token)}});
  full.setPercentComplete(0.75);
  full.setTimeRemaining(-1);
  full.setCurrentTransferRate(512.5);

  MutableServiceStatus busy;
  busy.setIsLoadingDevices(true);
  busy.setUpdateStatus(1);

  runRoundTrips({
      roundTrip<OperationToken>("token", token),
      roundTrip<DeviceOpProgress>("mutable progress with user info", full, true,
                                  [&](const DeviceOpProgress& p) {
                                    EXPECT_EQ(p.userInfo().value(QStringLiteral("nested")).value<OperationToken>(), token);
                                    EXPECT_EQ(p.userInfo().value(QString::fromLatin1(kProgressErrorKey)).value<Error>().code(), 99);
                                  }),
      roundTrip<DeviceOpProgress>("progress without name or user info", DeviceOpProgress(token), true,
                                  [](const DeviceOpProgress& p) {
                                    EXPECT_TRUE(p.displayName().isNull());
                                    EXPECT_TRUE(p.userInfo().isEmpty());
                                  }),
      roundTrip<ServiceStatus>("busy mutable status", busy),
      roundTrip<ServiceStatus>("fresh mutable status", MutableServiceStatus(), true,
                               [](const ServiceStatus& s) {
                                 EXPECT_FALSE(s.isLoadingDevices());
                                 EXPECT_EQ(s.updateStatus(), 0);
                               }),
  });

  // A mutable record inside an untyped object travels as the immutable class too.
  Coder c;
  c.encodeObject(QVariant::fromValue(full));
  auto decoded = decodedObject(c.data());
  ASSERT_TRUE(decoded.hasValue());
  EXPECT_EQ(decoded->metaType(), QMetaType::fromType<DeviceOpProgress>());
}

}  // namespace
