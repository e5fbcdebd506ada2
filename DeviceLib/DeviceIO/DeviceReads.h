#pragma once
// Reads of device files and folders with a time limit (copies onto a volume too: their check
// reads the copy back, and their writes stop with the volume). A read of a file on a USB volume
// that stopped answering blocks inside the kernel, where no signal or flag reaches it, so the
// read runs on a thread of its own (one that waits for work, reused from read to read, or a new
// one when none waits) and the caller waits for it at most the time limit (a copy: at most that
// long without progress). Past it the caller goes on with an error (POSIX ETIMEDOUT,
// naming the file) and the read's thread is left to end whenever the kernel lets it: it owns
// everything it touches (its own descriptors of the volume, its buffers) and holds no lock anyone
// else takes. A copy onto the volume given up on never takes its name, should its thread go on.

#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace device_reads {

// How long a read may take, and a copy stay without progress (30 s by default).
std::chrono::milliseconds timeLimit();
void setTimeLimit(std::chrono::milliseconds limit);

// Tests: called on the read's thread, with the device path, before every read begins (a hook
// that blocks stands in for a volume that stopped answering; before it blocks it may call
// `limitPassed`, and the caller then gives the read up at once, as it would once the time limit
// had passed, without the test waiting on the clock); empty: none.
void setReadHookForTests(std::function<void(const QString& devicePath, const std::function<void()>& limitPassed)> hook);

// The reads whose threads still run, given up on or not.
int pending();
// The reader threads started so far.
int threadsStarted();

// The error of a read given up on.
Error timedOut(const QString& devicePath, std::chrono::milliseconds limit);

// Runs `read` on a reader thread of its own while it runs; true once it ended and succeeded, false with its error.
// `read` must own all it uses: it may outlive this call. With `progress` (a counter the read
// counts up as it goes), the limit counts from the counter's last change, and `onProgress` gets
// each new value on the calling thread, at most four times a second.
// Past the limit: false with timedOut(), logged.
bool run(const QString& devicePath, std::function<bool(Error*)> read, Error* error,
         std::shared_ptr<const std::atomic<quint64>> progress = nullptr,
         const std::function<void(quint64)>& onProgress = {});

// The device file at the absolute `path` read whole through run() (readBoundedFile: a regular
// file of at most `limit` bytes).
std::optional<QByteArray> readFile(const QString& path, qint64 limit, Error* error);

}  // namespace device_reads
