#pragma once
// The records that cross the IPC connection, for the generated protocol code, and the record
// a client registers with.

#include "DeviceFoundation/DataTypeContainer.h"
#include "core/DLC/DLCInstallRequests.h"
#include "core/IPC/ServiceStatus.h"
#include "core/account/Account.h"
#include "core/consent/ConsentRecords.h"
#include "core/device/ClientDevice.h"
#include "core/device/DeviceRecords.h"
#include "core/notifications/DodozeNotification.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationToken.h"
#include "core/services/brindle/BrindleRecords.h"
#include "core/services/marine/MarineMessages.h"
#include "core/updates/DeviceStatus.h"
#include "core/updates/Garage.h"
#include "core/updates/SoftwareRequests.h"
#include "core/updates/UpdateGroup.h"
#include "core/updates/marine/ChartSubscriptionRecords.h"
#include "core/updates/marine/VesselRecords.h"
#include "core/updates/sdcards/SdCardRecords.h"
#include "core/updates/universalmap/UniversalMapRecords.h"
#include "ipc-coder/IPCCoder.h"

// The client object given at registration. The connection itself is the remote reference the
// service calls back through; the record tells which program and version is at its other end.
struct IPCClientRegistration {
  static constexpr char kClassName[] = "IPCClientRegistration";
  QString version;
  qint64 processId = 0;
  QString programPath;

  bool operator==(const IPCClientRegistration&) const = default;
  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.version);
    c.codeInt64(s.processId);
    c.codeString(s.programPath);
  }
  CODED_RECORD_FROM_FIELDS(IPCClientRegistration)
};
