#pragma once
// The network time. Where the system keeps its clock by network time (systemd-timesyncd, chrony,
// ntpd: the kernel reports the clock as synchronised, as timedated does), the computer's clock
// is the network time and no query goes out. Otherwise a small SNTP client (RFC 4330) on a UDP
// socket sends one query to the time server of the settings, from which the offset of the
// computer's clock is kept. The update flow reads the network time later; until an answer came,
// it is the computer's own time. Nothing waits for it: start() returns at once.

#include <QDateTime>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

class QUdpSocket;

class SntpClient : public QObject {
  Q_OBJECT

 public:
  static constexpr int kPacketSize = 48;
  static constexpr int kTimeoutMilliseconds = 5000;

  // Whether the system's clock is synchronised by network time.
  using ClockStatus = std::function<bool()>;

  // `clockSynchronised`: null asks the kernel (systemClockSynchronised()).
  SntpClient(QString host, quint16 port, ClockStatus clockSynchronised = {}, QObject* parent = nullptr);
  // The program's client: host and port from the settings.
  static SntpClient& shared();

  // With a synchronised system clock: offset 0, finished(true) from the event loop. Without a
  // time server in the settings: finished(false) from the event loop. Otherwise sends one query
  // (after resolving the host); an answer sets the offset.
  void start();
  // The kernel's clock status (adjtimex): synchronised, with a maximum error under 16 s.
  static bool systemClockSynchronised();
  // Seconds to add to the computer's clock; none until a valid answer came.
  std::optional<double> offsetSeconds() const { return mOffset; }
  QDateTime networkTime() const;

  // The query packet: version 4, mode 3 (client), the transmit time set to `now`.
  static QByteArray request(const QDateTime& now);
  struct Reply {
    double receiveTime;   // seconds since 1970, the server's receive time
    double transmitTime;  // seconds since 1970, the server's transmit time
  };
  // A server answer (mode 4, stratum 1 to 15, a transmit time set), or none.
  static std::optional<Reply> parseReply(const QByteArray& packet);
  // The clock offset from the four times of an exchange (seconds since 1970).
  static double offset(double sent, const Reply& reply, double received);

 signals:
  void finished(bool ok);

 private:
  void send(const QHostAddress& address);
  void readReply();

  QString mHost;
  quint16 mPort;
  ClockStatus mClockSynchronised;
  QUdpSocket* mSocket = nullptr;
  QTimer mTimeout;
  double mSentAt = 0;
  std::optional<double> mOffset;
};
