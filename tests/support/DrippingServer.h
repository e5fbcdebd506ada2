#pragma once
// A stalled link under a test's hand: a local HTTP server that answers byte by byte as the test
// says (a proxy that lets a byte a second through, or one that sends "100 Continue" over and
// over), and the pace clock of platform/TransferPace.h, which the test moves instead of waiting.
//
// The server lives on the test's thread and serves what the event loop brings while the test
// waits (ostrel::test::waitUntil); the transfers it serves run on their own threads.

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>

namespace ostrel::test {

class DrippingServer {
 public:
  DrippingServer();
  ~DrippingServer();
  DrippingServer(const DrippingServer&) = delete;
  DrippingServer& operator=(const DrippingServer&) = delete;

  QUrl url(const QString& path) const;
  // Requests whose head and announced body have come, on any connection.
  int requests() const { return mRequests; }
  // Waits until `count` requests have come.
  bool waitForRequests(int count);
  // The last request, head and body.
  const QByteArray& lastRequest() const { return mLastRequest; }

  // To the connection of the last request: the head of an answer with `length` bytes of body.
  void sendHead(qint64 length, int status = 200);
  // `count` bytes of the body.
  void drip(int count = 1);
  // An interim answer.
  void sendContinue();
  // The client has closed the connection of the last request.
  bool clientClosed() const;

 private:
  void accept();
  void read(QTcpSocket* socket);
  void send(const QByteArray& bytes);

  QTcpServer mServer;
  QList<QPointer<QTcpSocket>> mSockets;
  QPointer<QTcpSocket> mCurrent;
  QHash<QTcpSocket*, QByteArray> mIn;
  int mRequests = 0;
  QByteArray mLastRequest;
};

// Puts the pace clock in the test's hand for its life (the rule looks every few milliseconds, at
// the time the test has set), and counts how often the rule read it.
class PaceClock {
 public:
  PaceClock();
  ~PaceClock();
  PaceClock(const PaceClock&) = delete;
  PaceClock& operator=(const PaceClock&) = delete;

  double now() const { return mState->now.load(); }
  void advance(double seconds);
  // Waits until the rule has read the clock `count` more times than now (it has looked at the
  // time set), or `instead` holds.
  bool waitForReads(int count, const std::function<bool()>& instead = {});

 private:
  // Shared with the rule's clock, which a transfer on another thread may still read as the
  // clock goes.
  struct State {
    std::atomic<double> now{1000.0};
    std::atomic<int> reads{0};
  };
  const std::shared_ptr<State> mState = std::make_shared<State>();
};

// What a stalled link does while the clock moves: lets a byte of the answer's body through each
// second, or sends an interim answer every half second.
enum class StalledLink { Drips, KeepsContinuing };

// The two stalled links every transfer is tried against.
struct StalledLinkCase {
  const char* name;
  StalledLink link;
};
inline constexpr StalledLinkCase kStalledLinks[] = {{"a byte a second", StalledLink::Drips},
                                                    {"100 Continue every half second", StalledLink::KeepsContinuing}};

// Moves the pace clock on by `seconds` in half-second steps, the link doing its part in each and
// the rule looking at each step's time; it stops early once `ended` says the transfer has ended
// (nothing looks at the clock then). False when the rule did not look.
bool holdLink(DrippingServer& server, PaceClock& clock, StalledLink link, double seconds,
              const std::function<bool()>& ended = {});

}  // namespace ostrel::test
