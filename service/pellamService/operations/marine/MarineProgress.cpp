#include "service/pellamService/operations/marine/MarineProgress.h"

#include <mutex>

namespace marine_progress {

namespace {

std::mutex gMutex;

Receiver& installed() {
  static Receiver receiver;
  return receiver;
}

}  // namespace

void setReceiver(Receiver receiver) {
  std::lock_guard lock(gMutex);
  installed() = std::move(receiver);
}

void notify(const DeviceOpProgress& progress) {
  Receiver receiver;
  {
    std::lock_guard lock(gMutex);
    receiver = installed();
  }
  if (receiver) receiver(progress);
}

}  // namespace marine_progress
