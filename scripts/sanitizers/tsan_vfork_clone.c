// Linked into every program of a ThreadSanitizer build made with clang (see cmake/Ostrel.cmake).
//
// Qt starts a QProcess child with clone(CLONE_VM | CLONE_VFORK | CLONE_PIDFD): the child shares
// the parent's memory and only sets up its descriptors and execs, while the parent waits. The
// clang 14 runtime's clone interceptor treats every clone without a new thread as a fork and runs
// its after-fork bookkeeping in that child, on the parent's own thread state, which the parent's
// bookkeeping then finds taken: the runtime stops with "CHECK failed: ... ((!thr->slot)) != (0)"
// at the first QProcess::start. This definition replaces the runtime's weak interceptor and
// calls the C library's clone directly, as GCC's runtime (which has no clone interceptor) does.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdarg.h>
#include <sys/types.h>

typedef int (*CloneFunction)(int (*)(void*), void*, int, void*, ...);

int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) {
  va_list rest;
  va_start(rest, arg);
  pid_t* parentTid = va_arg(rest, pid_t*);
  void* tls = va_arg(rest, void*);
  pid_t* childTid = va_arg(rest, pid_t*);
  va_end(rest);
  const CloneFunction libcClone = (CloneFunction)dlsym(RTLD_NEXT, "clone");
  return libcClone(fn, stack, flags, arg, parentTid, tls, childTid);
}
