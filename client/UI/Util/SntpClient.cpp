#include "client/UI/Util/SntpClient.h"

#include "client/UI/Util/ClientSettings.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>
#include <cmath>
#include <sys/timex.h>

namespace {
// Seconds from the NTP era (1900) to 1970.
constexpr double kNtpToUnix = 2208988800.0;

double nowSeconds() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

double readTimestamp(const QByteArray& packet, int at) {
  const auto* bytes = reinterpret_cast<const uchar*>(packet.constData()) + at;
  const quint32 seconds = qFromBigEndian<quint32>(bytes);
  const quint32 fraction = qFromBigEndian<quint32>(bytes + 4);
  if (seconds == 0 && fraction == 0) return 0;
  return double(seconds) - kNtpToUnix + double(fraction) / 4294967296.0;
}

void writeTimestamp(QByteArray& packet, int at, double unixSeconds) {
  const double ntp = unixSeconds + kNtpToUnix;
  const auto seconds = quint32(std::floor(ntp));
  const auto fraction = quint32((ntp - std::floor(ntp)) * 4294967296.0);
  auto* bytes = reinterpret_cast<uchar*>(packet.data()) + at;
  qToBigEndian(seconds, bytes);
  qToBigEndian(fraction, bytes + 4);
}
}  // namespace

SntpClient::SntpClient(QString host, quint16 port, ClockStatus clockSynchronised, QObject* parent)
    : QObject(parent),
      mHost(std::move(host)),
      mPort(port),
      mClockSynchronised(clockSynchronised ? std::move(clockSynchronised) : ClockStatus(systemClockSynchronised)) {
  mTimeout.setSingleShot(true);
  connect(&mTimeout, &QTimer::timeout, this, [this] {
    DLOG_WARN("SntpClient: no answer from {}:{}", mHost, mPort);
    emit finished(false);
  });
}

SntpClient& SntpClient::shared() {
  auto& defaults = platform::UserDefaults::standard();
  static auto* client = new SntpClient(defaults.stringForKey(client_settings::kTimeServerHostKey),
                                       quint16(defaults.integerForKey(client_settings::kTimeServerPortKey)));
  return *client;
}

QDateTime SntpClient::networkTime() const {
  return QDateTime::currentDateTimeUtc().addMSecs(qint64(std::llround(mOffset.value_or(0.0) * 1000.0)));
}

QByteArray SntpClient::request(const QDateTime& now) {
  QByteArray packet(kPacketSize, '\0');
  packet[0] = char((4 << 3) | 3);  // no leap warning, version 4, client
  writeTimestamp(packet, 40, double(now.toMSecsSinceEpoch()) / 1000.0);
  return packet;
}

std::optional<SntpClient::Reply> SntpClient::parseReply(const QByteArray& packet) {
  if (packet.size() < kPacketSize) return std::nullopt;
  const int mode = packet.at(0) & 0x7;
  const int stratum = quint8(packet.at(1));
  if (mode != 4 || stratum < 1 || stratum > 15) return std::nullopt;
  const double transmit = readTimestamp(packet, 40);
  if (transmit == 0) return std::nullopt;
  return Reply{readTimestamp(packet, 32), transmit};
}

double SntpClient::offset(double sent, const Reply& reply, double received) {
  return ((reply.receiveTime - sent) + (reply.transmitTime - received)) / 2.0;
}

bool SntpClient::systemClockSynchronised() {
  timex status{};
  const int state = ::adjtimex(&status);
  // The kernel's largest error estimate, in microseconds, stays under 16 s while a time service
  // keeps the clock; it grows past that once nobody does.
  constexpr long kMaxErrorMicroseconds = 16000000;
  return state >= 0 && state != TIME_ERROR && !(status.status & STA_UNSYNC) && status.maxerror < kMaxErrorMicroseconds;
}

void SntpClient::start() {
  if (mClockSynchronised()) {
    DLOG_INFO("SntpClient: the system clock is synchronised by network time; no query");
    mOffset = 0.0;
    QTimer::singleShot(0, this, [this] { emit finished(true); });
    return;
  }
  if (mHost.isEmpty() || mPort == 0) {
    // No time server in the settings: whoever waits goes on with the computer's clock.
    DLOG_INFO("SntpClient: no time server is set; the computer's clock stands");
    QTimer::singleShot(0, this, [this] { emit finished(false); });
    return;
  }
  mTimeout.start(kTimeoutMilliseconds);
  QHostAddress literal;
  if (literal.setAddress(mHost)) {
    send(literal);
    return;
  }
  QHostInfo::lookupHost(mHost, this, [this](const QHostInfo& info) {
    if (info.addresses().isEmpty()) {
      mTimeout.stop();
      DLOG_WARN("SntpClient: cannot resolve {}", mHost);
      emit finished(false);
      return;
    }
    send(info.addresses().first());
  });
}

void SntpClient::send(const QHostAddress& address) {
  if (!mSocket) {
    mSocket = new QUdpSocket(this);
    connect(mSocket, &QUdpSocket::readyRead, this, &SntpClient::readReply);
  }
  mSentAt = nowSeconds();
  mSocket->writeDatagram(request(QDateTime::fromMSecsSinceEpoch(qint64(mSentAt * 1000))), address, mPort);
}

void SntpClient::readReply() {
  while (mSocket && mSocket->hasPendingDatagrams()) {
    const QNetworkDatagram datagram = mSocket->receiveDatagram();
    const double received = nowSeconds();
    const auto reply = parseReply(datagram.data());
    if (!reply) continue;
    mOffset = offset(mSentAt, *reply, received);
    mTimeout.stop();
    DLOG_INFO("SntpClient: clock offset {:.3f} s", *mOffset);
    emit finished(true);
    return;
  }
}
