#include "GLO/GLO_Exception.h"
#include "THR/THR_Port.h"

#include <cmath>
#include <syslog.h>
#include <thread>

namespace thr {

void StartThread(ThreadFunction_t function, const Stack_t& arguments) {
  Stack_t stack = arguments;
  stack << reinterpret_cast<uintptr_t>(function);
  std::thread([data = stack.Bytes()] {
    try {
      Stack_t received(data);
      uintptr_t address = 0;
      received >> address;
      reinterpret_cast<ThreadFunction_t>(address)(received);
    } catch (const glo::Exception_t& error) {
      syslog(LOG_ERR, "Exception thrown at %s, %d; caught at %s, %d\n", error.File().c_str(), error.Line(), __FILE__,
             __LINE__);
    } catch (...) {
      syslog(LOG_ERR, "Unknown exception caught at %s, %d\n", __FILE__, __LINE__);
    }
    LocalPort_t::ReleaseLocalPort();
  }).detach();
}

void ProcessMessageWithNoWait() { RunLoop_t::Current()->RunOnce(RunLoop_t::Clock::now()); }

void ProcessMessageWithInfiniteWait() {
  RunLoop_t::Current()->RunOnce(RunLoop_t::Clock::now() + std::chrono::milliseconds(0xFFFFFFFFull));
}

void ProcessMessageUntil(win::AbsoluteTime_t time) {
  const win::AbsoluteTime_t now = win::AbsoluteTimeNow();
  if (time <= now) return;
  const uint64_t milliseconds = uint64_t((time - now) * 1000.0);
  RunLoop_t::Current()->RunOnce(RunLoop_t::Clock::now() + std::chrono::milliseconds(milliseconds));
}

}  // namespace thr
