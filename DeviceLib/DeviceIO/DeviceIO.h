#pragma once
// The one facade through which every file operation on a device goes. The caller names the
// device by its mount point and asks the facade for its agent (agentFor), then calls the agent's
// operation (DeviceAgent.h); the facade keeps one agent per mount point while the device stays
// connected. Without an agent the caller gets a stand-in whose every operation answers NO, 0 or
// nothing, gives kDeviceErrorNotConnected or the kind's error to calls with an error
// out-parameter and logs the failure of the others.
//
// Thread-safe: the agent table has one lock, held only for table access; the agent operation
// runs on the caller's thread.

#include "DeviceLib/DeviceIO/DeviceAgent.h"

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

// Where code that works on devices named by their mount points finds their agents (tests hand in
// their own); DeviceIO::agentSource() is the facade's.
using DeviceAgentSource = std::function<DeviceAgentPtr(const MountPointPtr& mountPoint)>;

class DeviceIO {
 public:
  static DeviceIO& sharedInstance();
  DeviceIO(const DeviceIO&) = delete;
  DeviceIO& operator=(const DeviceIO&) = delete;

  // The agent of the mount point: a newer mount point (larger identifier) gets a new agent.
  // Nothing (700, or the kind's error) when there is none.
  DeviceAgentPtr agentWithMountPoint(const MountPointPtr& mountPoint, Error* error);
  // The agent of the mount point, or the stand-in above; never null.
  DeviceAgentPtr agentFor(const MountPointPtr& mountPoint);
  // agentFor of the shared facade.
  static DeviceAgentSource agentSource();
  // The agent when it serves media; nothing otherwise.
  MediaIO* getMediaIO(const MountPointPtr& mountPoint);

  // Keep the link to a connected ANT device alive for `timeout` seconds (0: 900 seconds), or
  // stop at once. Handed to the ANT manager.
  void keepAlive(double timeout);
  void disableKeepAlive();

  // Drops the agent of a mount point and closes it (device detection calls it when the device
  // is removed).
  void deviceDisconnected(const MountPointPtr& mountPoint);

  // Number of agents held (for tests and logs).
  size_t agentCount() const;

 private:
  DeviceIO() = default;

  mutable std::mutex mLock;
  std::vector<std::pair<MountPointPtr, DeviceAgentPtr>> mAgents;
};
