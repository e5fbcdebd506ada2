#pragma once
// The service's end of the socket: listens under the registered name in the private socket
// folder and hands out a connection for every peer that runs as the same user. Peers of
// another user are logged and closed before they are served.
//
// The endpoint outlives a shortage of descriptors: an accept that fails is logged and tried
// again after a short pause, the socket stays. Peers beyond the connection limit of the settings
// are accepted and closed at once (with a log line), so the queue never fills with them.

#include "core/IPC/IPCConnection.h"

#include <QObject>

class QSocketNotifier;
class QTimer;

class IPCListener : public QObject {
  Q_OBJECT

 public:
  // How long accepting pauses after an accept failed.
  static constexpr int kAcceptRetryMilliseconds = 100;

  explicit IPCListener(IPCSettings settings, QObject* parent = nullptr);
  ~IPCListener() override;

  // Listens at `path` (by default the registered name in the socket folder). False, after
  // logging, when the folder is not private or another live server holds the name.
  bool listen(const QString& path = ipc::socketPath());
  QString path() const { return mPath; }
  // Connections handed out that still exist.
  int connectionCount() const { return mLive; }

 signals:
  // A peer of this user connected; the receiver takes ownership of the connection.
  void newConnection(IPCConnection* connection);

 private:
  void close();
  void acceptPending();
  void accept(int socketDescriptor);

  IPCSettings mSettings;
  int mFd = -1;
  QSocketNotifier* mNotifier = nullptr;
  QTimer* mRetry;
  QString mPath;
  int mLive = 0;
  int mFailedAccepts = 0;  // in a row, since accepting last worked
};
