#include "tests/support/DrippingServer.h"

#include "platform/TransferPace.h"
#include "tests/support/TestEnv.h"

#include <QHostAddress>

namespace ostrel::test {

namespace {

// The pace rule looks this often under the test's clock: the test waits for it, not for time.
constexpr int kCheckEveryMs = 2;

// The length a request's head announces for its body; 0 without one.
qint64 announcedLength(const QByteArray& head) {
  for (const QByteArray& line : head.split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
      return line.mid(colon + 1).trimmed().toLongLong();
  }
  return 0;
}

}  // namespace

DrippingServer::DrippingServer() {
  QObject::connect(&mServer, &QTcpServer::newConnection, &mServer, [this] { accept(); });
  mServer.listen(QHostAddress::LocalHost, 0);
}

DrippingServer::~DrippingServer() {
  for (const QPointer<QTcpSocket>& socket : mSockets) {
    if (socket) socket->abort();
  }
  qDeleteAll(mServer.findChildren<QTcpSocket*>());
}

QUrl DrippingServer::url(const QString& path) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(mServer.serverPort()).arg(path));
}

bool DrippingServer::waitForRequests(int count) {
  return waitUntil([this, count] { return mRequests >= count; });
}

void DrippingServer::accept() {
  while (QTcpSocket* socket = mServer.nextPendingConnection()) {
    socket->setParent(&mServer);
    mSockets.append(socket);
    QObject::connect(socket, &QTcpSocket::readyRead, &mServer, [this, socket] { read(socket); });
  }
}

void DrippingServer::read(QTcpSocket* socket) {
  QByteArray& in = mIn[socket];
  in += socket->readAll();
  for (;;) {
    const qsizetype headEnd = in.indexOf("\r\n\r\n");
    if (headEnd < 0) return;
    const qint64 whole = headEnd + 4 + announcedLength(in.left(headEnd));
    if (in.size() < whole) return;
    mLastRequest = in.left(whole);
    in.remove(0, whole);
    mCurrent = socket;
    ++mRequests;
  }
}

void DrippingServer::send(const QByteArray& bytes) {
  if (!mCurrent) return;
  mCurrent->write(bytes);
  mCurrent->flush();
}

void DrippingServer::sendHead(qint64 length, int status) {
  send("HTTP/1.1 " + QByteArray::number(status) +
       " OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n");
}

void DrippingServer::drip(int count) { send(QByteArray(count, 'x')); }

void DrippingServer::sendContinue() { send("HTTP/1.1 100 Continue\r\n\r\n"); }

bool DrippingServer::clientClosed() const { return !mCurrent || mCurrent->state() != QAbstractSocket::ConnectedState; }

PaceClock::PaceClock() {
  platform::setTransferPaceClockForTesting(
      [state = mState] {
        ++state->reads;
        return state->now.load();
      },
      kCheckEveryMs);
}

PaceClock::~PaceClock() { platform::setTransferPaceClockForTesting({}, 0); }

void PaceClock::advance(double seconds) { mState->now.store(mState->now.load() + seconds); }

bool PaceClock::waitForReads(int count, const std::function<bool()>& instead) {
  const int until = mState->reads.load() + count;
  return waitUntil([&] { return mState->reads.load() >= until || (instead && instead()); });
}

bool holdLink(DrippingServer& server, PaceClock& clock, StalledLink link, double seconds,
              const std::function<bool()>& ended) {
  for (int step = 0; step < int(seconds * 2); ++step) {
    if (ended && ended()) return true;
    if (link == StalledLink::KeepsContinuing) server.sendContinue();
    else if (step % 2 == 0) server.drip(1);
    clock.advance(0.5);
    if (!clock.waitForReads(1, ended)) return false;
  }
  return true;
}

}  // namespace ostrel::test
