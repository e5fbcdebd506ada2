#include "service/pellamService/operations/marine/MarineProgress.h"

#include <QSet>
#include <mutex>

namespace marine_progress {

namespace {

std::mutex gMutex;

Receiver& installed() {
  static Receiver receiver;
  return receiver;
}

// The identifiers of the card jobs that run.
QSet<QString>& running() {
  static QSet<QString> tokens;
  return tokens;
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

void began(const OperationToken& token) {
  std::lock_guard lock(gMutex);
  running().insert(token.identifier());
}

void ended(const OperationToken& token) {
  std::lock_guard lock(gMutex);
  running().remove(token.identifier());
}

bool anyRunning() {
  std::lock_guard lock(gMutex);
  return !running().isEmpty();
}

}  // namespace marine_progress
