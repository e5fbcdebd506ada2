#include "service/pellamService/operations/OperationEnvironment.h"

#include "platform/Dispatch.h"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace OperationEnvironment {
namespace {

struct State {
  std::mutex mutex;
  std::shared_ptr<DeviceManagerInterface> deviceManager = std::make_shared<NullDeviceManager>();
  std::shared_ptr<SdCardManagerInterface> sdCardManager = std::make_shared<NullSdCardManager>();
  std::shared_ptr<SleepInhibitor> sleepInhibitor;  // made on first use
  Clock clock;
  Scheduler scheduler;
};

State& state() {
  static State s;
  return s;
}

double steadyNow() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::shared_ptr<DeviceManagerInterface> deviceManager() {
  std::lock_guard lock(state().mutex);
  return state().deviceManager;
}

void setDeviceManager(std::shared_ptr<DeviceManagerInterface> manager) {
  std::lock_guard lock(state().mutex);
  state().deviceManager = manager ? std::move(manager) : std::make_shared<NullDeviceManager>();
}

std::shared_ptr<SdCardManagerInterface> sdCardManager() {
  std::lock_guard lock(state().mutex);
  return state().sdCardManager;
}

void setSdCardManager(std::shared_ptr<SdCardManagerInterface> manager) {
  std::lock_guard lock(state().mutex);
  state().sdCardManager = manager ? std::move(manager) : std::make_shared<NullSdCardManager>();
}

std::shared_ptr<SleepInhibitor> sleepInhibitor() {
  std::lock_guard lock(state().mutex);
  if (!state().sleepInhibitor) state().sleepInhibitor = std::make_shared<LogindSleepInhibitor>();
  return state().sleepInhibitor;
}

void setSleepInhibitor(std::shared_ptr<SleepInhibitor> inhibitor) {
  std::lock_guard lock(state().mutex);
  state().sleepInhibitor = std::move(inhibitor);
}

double now() {
  Clock clock;
  {
    std::lock_guard lock(state().mutex);
    clock = state().clock;
  }
  return clock ? clock() : steadyNow();
}

void setClock(Clock clock) {
  std::lock_guard lock(state().mutex);
  state().clock = std::move(clock);
}

void runAfter(double seconds, std::function<void()> block) {
  Scheduler scheduler;
  {
    std::lock_guard lock(state().mutex);
    scheduler = state().scheduler;
  }
  if (scheduler) return scheduler(seconds, std::move(block));
  platform::dispatchMainAfter(int(std::clamp(seconds * 1000.0, 0.0, 2.0e9)), std::move(block));
}

void setScheduler(Scheduler scheduler) {
  std::lock_guard lock(state().mutex);
  state().scheduler = std::move(scheduler);
}

}  // namespace OperationEnvironment
