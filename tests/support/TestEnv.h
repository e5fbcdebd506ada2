#pragma once
// Shared helpers of the test programs.

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>

namespace ostrel::test {

// A private home folder for one test process: HOME and the XDG folders point into it for the
// life of the object, and it is removed afterwards (kept when OSTREL_KEEP_TEST_HOME is set).
class TestHome {
 public:
  TestHome();
  ~TestHome();
  TestHome(const TestHome&) = delete;
  TestHome& operator=(const TestHome&) = delete;
  const QString& path() const { return mPath; }

 private:
  QString mPath;
};

// Whether the program is built with the address sanitizer (scripts/sanitize.sh address). Its
// allocator keeps freed memory in a quarantine of some hundred megabytes before it reuses it, so
// a program's peak resident memory says nothing of what the program itself holds; and its
// instrumentation keeps every function of the static libraries linked, with the shared
// libraries they call, so a library a program loads only when it needs it is there from the start.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// The source tree and the build tree of the project.
QString sourceDir();
QString binaryDir();
// The path of a built program (bin/<name>).
QString programPath(const QString& name);

// Writes a file with the given bytes, making its folders.
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);
// Copies the files below `from` into `to` (made as needed); false when one could not be copied.
bool copyFolder(const QString& from, const QString& to);

// Removes what is in the folder (links go, their targets stay); the folder itself stays, made
// when missing, and a file in its place gives way to it. The cases of a test program share its
// home: a case that relies on an empty folder there starts with this.
void emptyFolder(const QString& path);

// Runs the Qt event loop until the condition holds or the time is up; returns the condition.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs what the event loop holds now (posted events, queued calls, zero-time timers, deferred
// deletions) and what that work queues in turn, a bounded number of rounds, without waiting for
// any time to pass: for a check that follows work the code queues, where no timer of the code
// stands between. Where one does, wait on the state it leads to with waitUntil instead.
void runQueuedWork();

// For a check that something does not happen after a delay: runs the queued work, then waits,
// running the event loop, until every timer of this thread started for at most `time` has
// fired, however late each fires. It starts a precise timer of its own for a tenth longer and
// waits for that one: the event loop fires timers in the order they are due, and a coarse timer
// is due at most 5% after its time. False when it had not fired within waitUntil's limit.
bool timersDueWithin(std::chrono::milliseconds time);

// Waits, running the event loop, until the shared thread pool (platform::dispatchGlobal) has no
// block queued or running, then runs the queued work they left for this thread; false when the
// pool was still busy at the end of waitUntil's limit.
bool waitForPoolWork();

}  // namespace ostrel::test
