#pragma once
// One end of the IPC connection over a local socket: frames out and in, synchronous calls that
// wait for their reply while incoming calls on the socket keep being served, and one-way calls.
// The object lives on the thread that serves its socket (the main thread in both programs);
// synchronous calls from other threads are handed to that thread, one-way calls from other
// threads are queued and written together.
//
// The socket is used directly, with at most one write per frame: a call or a reply is written at
// once, one-way frames of the socket's thread go together with whatever that thread writes next
// (at the latest when it next waits for events, or when the connection ends). A synchronous call
// made on the socket's thread reads its reply on that thread (waiting in the read), with no event of
// the thread involved. Output the socket cannot take at once is kept and written when it can.
//
// Incoming frames are served a few at a time: after kFramesPerTurn the connection gives the
// thread's loop back and goes on in its next turn, so the thread's other events (devices, timers,
// other peers) come between them, and nothing more is read from the peer until what was read is
// served. What waits to be sent to the peer is bounded (the settings' queued bytes; the answer
// that crosses the bound still goes whole): while more waits, the peer's frames are not read, and
// on the serving end a peer that keeps more waiting for the settings' queued time-out, or lets
// twice the bound pile up, is logged and closed (closeWhenOverTheBound). A closed connection lets
// go of what it held at once.
//
// A frame that fails (digest, size, shape) or an incoming call that cannot be decoded is
// logged and closes the connection. So is a frame the peer started and did not finish within
// the frame time-out of the settings, and a read that takes the bytes held by all connections
// of the process past the limit of the settings. A call whose arguments are over the limit its
// end sets (setArgumentLimit) is read and checked without keeping its arguments, and handed to
// the handler with `oversizeArguments` set. A synchronous call on a closed connection, or one whose
// reply does not come within the time-out, logs an error and gives nothing. On the serving end a
// peer that does not register is closed once it has been quiet for a while (closeWhenIdle).

#include "core/IPC/IPCChannel.h"
#include "core/IPC/IPCFrame.h"
#include "core/IPC/IPCSettings.h"

#include <QHash>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;
class QTimer;
struct sockaddr_un;

namespace ipc {
// The address of the local socket at `path`; false (after logging) when the path is too long.
bool socketAddress(const QString& path, sockaddr_un* address);
// The process and user of the peer of a connected local socket, from its credentials; -1 each
// when the system tells none.
void peerCredentials(int socketDescriptor, qint64* processId, qint64* userId);
}  // namespace ipc

class IPCConnection : public QObject, public IPCChannel {
  Q_OBJECT

 public:
  // Serves one incoming call or one-way call. A call's coded result goes to `reply`. False,
  // with a reason, when the call cannot be served; the connection is then closed.
  using IncomingHandler = std::function<bool(const IPCFrame& frame, QByteArray* reply, QString* error)>;
  // Frames served in one turn of the thread's loop before it gets the loop back.
  static constexpr int kFramesPerTurn = 4;

  // Takes a connected local stream socket (and its ownership).
  IPCConnection(int socketDescriptor, IPCSettings settings, QObject* parent = nullptr);
  ~IPCConnection() override;

  // Connects to the socket at `path`; nothing (after logging) when no one listens there.
  static std::unique_ptr<IPCConnection> connectToServer(const QString& path, IPCSettings settings,
                                                        int timeoutMilliseconds = 2000);

  void setIncomingHandler(IncomingHandler handler) { mHandler = std::move(handler); }
  // The most bytes of arguments an incoming call of `selector` may carry (a negative value: no
  // limit of its own). Set before the first frame comes.
  void setArgumentLimit(IPCFrameReader::ArgumentLimit limit) { mReader.setArgumentLimit(std::move(limit)); }
  // Called by the handler while it serves a call: the answer comes later, through sendReply
  // (from the connection's thread), and `reply` is not sent.
  void deferReply() { mReplyDeferred = true; }
  // The answer of a call deferred; nothing when the connection has closed meanwhile.
  void sendReply(quint32 sequence, const QByteArray& selector, const QByteArray& reply);
  bool isOpen() const { return mOpen.load(); }
  // Closes at once; pending calls end with nothing.
  void close();

  // The peer's process and user, from the socket's credentials; -1 when unknown.
  qint64 peerProcessId() const { return mPeerPid; }
  qint64 peerUserId() const { return mPeerUid; }

  // The serving end's guard against peers that hold a connection and never register: closes the
  // connection once no frame has come for `seconds`, until markRegistered().
  void closeWhenIdle(double seconds);
  // The serving end's guard against peers that take what is sent to them too slowly, or not at
  // all: closes the connection once more than the bound has waited for the peer for `seconds`,
  // or twice the bound (the frame that crossed it not counted) at once. Without it the
  // connection only stops reading while over the bound (the user interface's end: its service
  // is no hostile peer).
  void closeWhenOverTheBound(double seconds);
  // The peer registered: the connection stays however long it is quiet.
  void markRegistered();
  bool isRegistered() const { return mRegistered; }

  std::optional<QByteArray> call(const QByteArray& selector, const Coder& arguments) override;
  void sendOneWay(const QByteArray& selector, const Coder& arguments) override;

  const IPCSettings& settings() const { return mSettings; }
  // Seconds a synchronous call made from now on waits for its reply (on the connection's thread).
  void setCallTimeout(double seconds) { mSettings.callTimeout = seconds; }

  // The bytes of incoming frames held by all connections of this process together.
  static qint64 bufferedBytesOfAllConnections();
  // The bytes waiting to be sent to the peer (kept here, the socket's own buffer not counted),
  // and the most that waited at once since the connection opened.
  qint64 queuedBytes() const;
  qint64 peakQueuedBytes() const { return mPeakQueued; }
  // Whether the peer's frames are not read for now, as more than the bound waits for it.
  bool isHoldingReads() const { return mOverBound; }

 signals:
  // The connection closed: the peer went away, a bad frame came, or close() was called.
  void disconnected();

 private:
  struct Pending {
    bool done = false;
    std::optional<QByteArray> reply;
  };

  std::optional<QByteArray> callOnOwnThread(const QByteArray& selector, const QByteArray& arguments);
  // Encodes into a buffer kept for the next frames (a large one is let go) and writes it.
  void writeFrame(const IPCFrame& frame);
  // Writes now what the socket takes; the rest waits for the socket to take more.
  void writeBytes(const QByteArray& bytes);
  void flushOutput();
  void writeQueued();
  // One read of what the socket holds; false when the peer went away (the connection closes).
  bool readOnce();
  // One read that waits up to `milliseconds` for bytes; false as readOnce.
  bool readWaiting(int milliseconds);
  bool receive(int flags);
  // How long a read that waits waits at most (the socket's receive time-out).
  void setReadSlice(int milliseconds);
  // Serves every whole frame read so far (while a call waits for its reply).
  void serveBuffered();
  // Serves at most kFramesPerTurn of the frames read so far; when more may wait, the next turn
  // of the loop goes on with them.
  void serveTurn();
  // Holds the reads and serves the next frames in the next turn of the loop.
  void postTurn();
  void onReadable();
  // Reads from the socket only while every frame read has been served and the peer's queue is
  // within the bound.
  void updateReading();
  // After bytes were added to what waits for the peer, or some of it was written.
  void queued();
  void drained();
  void checkQueuedTime();
  double clockSeconds() const;
  // Lets go of everything waiting to be sent.
  void dropOutput();
  void onDisconnected();
  void dropAndClose(const QString& why);
  void serve(const IPCFrame& frame);
  // Brings the process-wide count of held bytes up to date with what the reader holds.
  void accountBuffered();
  // After the whole frames were served: times the unfinished one and enforces the byte limit.
  void checkUnfinishedFrame(bool servedAFrame);
  bool frameOverdue() const;
  qsizetype outputSize() const { return mOutput.size() - mOutputStart; }

  static constexpr int kReadSliceMs = 100;
  static constexpr qsizetype kKeptFrameCapacity = 64 * 1024;

  int mFd;
  int mReadSliceMs = 0;
  QSocketNotifier* mReadNotifier;
  QSocketNotifier* mWriteNotifier;
  QByteArray mOutput;  // written in order before anything newer, from mOutputStart on
  qsizetype mOutputStart = 0;
  QByteArray mFrameBytes;  // the frame being written
  mutable std::mutex mQueueMutex;
  QByteArray mQueued;                  // one-way frames of other threads, not yet handed to this thread
  std::atomic<qint64> mQueuedSize{0};  // of mQueued
  qint64 mPeakQueued = 0;
  bool mOverBound = false;       // more than the settings' bound waits: the peer's frames are not read
  double mOverSince = 0;         // on the settings' clock
  qint64 mOverLimit = 0;         // what may wait at most once over the bound: closed beyond it
  double mOverBoundTimeout = 0;  // closeWhenOverTheBound; 0: never closed for it
  QTimer* mQueuedTimer;          // runs while over the bound
  bool mTurnPending = false;     // frames read may wait for the next turn
  bool mTurnPosted = false;
  bool mReplyDeferred = false;  // set by the handler of the call being served
  IPCSettings mSettings;
  IPCAuthDelegate mAuth;
  IPCFrameReader mReader;
  qint64 mAccounted = 0;         // of the reader's bytes, counted in the process-wide total
  QTimer* mFrameTimer;           // runs while a started frame is unfinished
  QTimer* mIdleTimer = nullptr;  // runs while an unregistered peer is quiet
  bool mRegistered = false;
  IncomingHandler mHandler;
  std::atomic<bool> mOpen{true};
  std::atomic<quint32> mNextSequence{0};
  QHash<quint32, Pending*> mPending;
  qint64 mPeerPid = -1;
  qint64 mPeerUid = -1;
};
