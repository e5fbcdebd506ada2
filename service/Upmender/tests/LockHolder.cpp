// Test helper: announces itself as the user-interface program, prints "ready", then lives for
// the given seconds or, with "never", until it is killed; "ignore-term" makes it ignore SIGTERM.

#include "core/util/OstrelConstants.h"
#include "platform/RunningApplications.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (argc > 2 && std::strcmp(argv[2], "ignore-term") == 0) std::signal(SIGTERM, SIG_IGN);
  if (!platform::RunningApplications::announce(kVastelApplicationClientBundleId)) return 3;
  std::printf("ready\n");
  std::fflush(stdout);
  const bool endless = std::strcmp(argv[1], "never") == 0;
  const int seconds = endless ? 0 : std::atoi(argv[1]);
  for (int tenths = 0; endless || tenths < seconds * 10; ++tenths) usleep(100000);
  return 0;
}
