#pragma once
// Keeps a benchmark and everything it starts on the same cores, so that its side and its peer's
// run on the same hardware whatever else the machine is doing.

namespace bench_support {

// The value of "--cores LIST" among the arguments, or nullptr when none is given.
const char* coresArgument(int argc, char** argv);
// Keeps this process, and the threads and programs it starts, on the cores of `list` ("0-3",
// "0,2,4-5"); false (said) when the list is not one. Call it before any thread starts.
bool pinToCores(const char* list);

}  // namespace bench_support
