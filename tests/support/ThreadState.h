#pragma once
// What a thread of this process is doing, as the kernel tells it: a test waits for another
// thread to be held up inside a call (asleep on its lock or condition) before it checks that the
// call has not come back, instead of giving the thread a while to get there.

#include <fstream>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

namespace ostrel::test {

// The state letter of a thread of this process ('R' running, 'S' asleep waiting, 'D' in the
// kernel, ...); '?' when it cannot be read.
inline char threadState(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return '?';
  const auto end = line.rfind(')');  // the thread's name may hold spaces and brackets
  return end != std::string::npos && end + 2 < line.size() ? line[end + 2] : '?';
}

// Yields until the thread sleeps waiting or `done` holds (it came back without waiting).
template <typename Done>
void waitUntilAsleep(pid_t thread, Done done) {
  while (!done() && threadState(thread) != 'S') std::this_thread::yield();
}

}  // namespace ostrel::test
