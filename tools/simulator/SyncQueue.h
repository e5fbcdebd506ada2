#pragma once
// The fitness service's queue of files for each device (RoutesSyncQueue.cpp), for the routes of
// other services that put something on it: the watch-app store queues the apps it installs.

#include <QJsonObject>
#include <string>

namespace simulator {

class SimulatorServer;

// Appends a message to the device's queue (its fixture's queue first, when nothing set it yet)
// and serves `bytes` as /download-service/files/<fileName>; the message gets a new "messageId".
void queueDeviceMessage(const SimulatorServer& server, const std::string& unit, QJsonObject message,
                        const std::string& fileName, const std::string& bytes);

}  // namespace simulator
