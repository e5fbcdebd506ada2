#pragma once
// The settings of the IPC connection, read from the user-interface program's defaults domain
// (which both programs read), each with a built-in default:
//   "ipc_authentication_key"  the key of the message digests (both ends must hold the same)
//   "ipc_max_frame_size"      the largest frame accepted, in bytes
//   "ipc_call_timeout"        seconds a synchronous call waits for its reply
//   "ipc_max_connections"     connections one peer process holds at once; more are closed at once
//   "ipc_max_buffered_bytes"  bytes of incoming frames held by all connections of a process
//   "ipc_frame_timeout"       seconds a peer has to finish a frame it started
//   "ipc_unregistered_idle_timeout"  seconds a peer that has not registered may stay idle
//   "ipc_max_queued_bytes"    bytes waiting to be sent to one peer before its calls are no longer
//                             read (one answer always goes, however large)
//   "ipc_queued_timeout"      seconds a peer of the service may keep more than that waiting
//                             before the service closes it
// and the place of the service's socket.

#include <QByteArray>
#include <QString>
#include <functional>

// The name under which the service's connection is registered.
inline const QString kVastelServiceRegisteredName = QStringLiteral("com.dodoze.vastel.service.ipcServer");

struct IPCSettings {
  static constexpr qint64 kDefaultMaxFrameSize = 64 * 1024 * 1024;
  static constexpr double kDefaultCallTimeout = 60.0;
  static constexpr int kDefaultMaxConnections = 64;
  static constexpr qint64 kDefaultMaxBufferedBytes = 256 * 1024 * 1024;
  static constexpr double kDefaultFrameTimeout = 30.0;
  static constexpr double kDefaultUnregisteredIdleTimeout = 10.0;
  static constexpr double kDefaultRefusalLogInterval = 10.0;
  // A few of the largest answers the service gives (a backup list of thousands of long names
  // is some 300 KB), far below what would weigh on the service's memory.
  static constexpr qint64 kDefaultMaxQueuedBytes = 4 * 1024 * 1024;
  static constexpr double kDefaultQueuedTimeout = 10.0;
  static const QByteArray& builtInKey();

  QByteArray key = builtInKey();
  qint64 maxFrameSize = kDefaultMaxFrameSize;
  double callTimeout = kDefaultCallTimeout;
  int maxConnections = kDefaultMaxConnections;
  qint64 maxBufferedBytes = kDefaultMaxBufferedBytes;
  double frameTimeout = kDefaultFrameTimeout;
  double unregisteredIdleTimeout = kDefaultUnregisteredIdleTimeout;
  // Refused connections are logged once per interval, with how many there were (not a setting).
  double refusalLogInterval = kDefaultRefusalLogInterval;
  qint64 maxQueuedBytes = kDefaultMaxQueuedBytes;
  double queuedTimeout = kDefaultQueuedTimeout;
  // The clock of the queued time-out, in seconds (not a setting): the steady clock when empty;
  // tests give one they move. Under a clock of a test the connection looks at it every 10 ms of
  // real time, else once a second.
  std::function<double()> clock;

  static IPCSettings fromUserDefaults();
};

namespace ipc {

// The folder of the service's socket inside the user's runtime folder, created with mode 0700.
// Empty (after logging why) when it cannot be made private: another owner, a link, or a mode
// that cannot be narrowed.
QString socketFolder();
// The full path of the socket registered under `name`. Where that path is too long for a socket
// address (a long home folder without XDG_RUNTIME_DIR), the socket goes into a short folder of
// the user's own in the temporary folder ("dodoze-ipc-<user id>", made and checked as the other);
// empty (after logging why) when neither can be used: nobody could reach the socket.
QString socketPath(const QString& name = kVastelServiceRegisteredName);

}  // namespace ipc
