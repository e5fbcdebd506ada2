#pragma once
// The page that follows the content installs its queue pod runs (the dashboard), as the parts
// that start such an install for it see it: they hand it the block to run when the install
// fails.

#include <functional>

class Error;

// Called with the error when a content install that a queue pod runs has failed; it may ask the
// user first, then tells `settled` true when it is done with (the pod drops it), false when it
// started the install again (the pod keeps it for the next failure).
using DLCInstallCompletionBlock = std::function<void(const Error& error, std::function<void(bool done)> settled)>;

class DLCInstallCompletionTarget {
 public:
  virtual ~DLCInstallCompletionTarget() = default;
  virtual void setDLCInstallCompletionBlock(DLCInstallCompletionBlock block) = 0;
};
