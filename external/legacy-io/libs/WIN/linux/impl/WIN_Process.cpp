#include "WIN/WIN_Misc.h"

#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace win {

std::optional<int> RunProcess(const std::vector<std::string>& argv, bool wait, int outputFd) {
  if (argv.empty()) return std::nullopt;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (outputFd >= 0) ::posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
  pid_t pid = 0;
  const int started = argv[0].find('/') == std::string::npos
                          ? ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
                          : ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return std::nullopt;
  auto reap = [pid]() -> std::optional<int> {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return std::nullopt;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return std::nullopt;
  };
  if (wait) {
    const auto status = reap();
    // posix_spawnp reports a missing program as exit status 127 of the child.
    return status == 127 ? std::nullopt : status;
  }
  std::thread([reap] { reap(); }).detach();
  return 0;
}

}  // namespace win
