#pragma once
// The service's end of the socket: listens under the registered name in the private socket
// folder and hands out a connection for every peer that runs as the same user. Peers of
// another user are logged and closed before they are served.
//
// The endpoint outlives a shortage of descriptors: an accept that fails is logged and tried
// again after a short pause, the socket stays. Each peer process may hold the connection limit
// of the settings at once (peers whose process the system does not tell share one count); a
// connection beyond it takes the place of that process's oldest connection that has not
// registered, which is closed, so a process that left idle connections behind is not locked out
// by them; when every one of its connections has registered, the new one is accepted and closed at
// once. Either way the queue never fills and one process cannot lock the others out. A connection whose peer has not
// registered is closed once it has been quiet for the idle time-out of the settings (IPCConnection::closeWhenIdle),
// and one that keeps more than the bound waiting for it for the queued time-out is closed as well
// (IPCConnection::closeWhenOverTheBound).
// Refused connections are logged at most once per interval of the settings: the first of an
// interval at once, the others counted and told together when the interval ends.

#include "core/IPC/IPCConnection.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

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
  // One refused connection, for the log.
  void refused(const QString& why);
  // Tells how many were refused since the last line, if any.
  void tellRefusals();

  IPCSettings mSettings;
  int mFd = -1;
  QSocketNotifier* mNotifier = nullptr;
  QTimer* mRetry;
  QString mPath;
  int mLive = 0;
  QHash<qint64, int> mLiveByProcess;  // by the peer's process id, -1 when unknown
  // The connections handed out, by the peer's process id, oldest first (those that went are null).
  QHash<qint64, QList<QPointer<IPCConnection>>> mConnectionsByProcess;
  int mFailedAccepts = 0;  // in a row, since accepting last worked
  QTimer* mRefusalWindow;  // runs while refusals are counted instead of logged
  int mUntoldRefusals = 0;
  QString mLastRefusal;
};
