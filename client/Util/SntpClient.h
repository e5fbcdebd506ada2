#pragma once
// A small SNTP client (RFC 4330) on a UDP socket: one query to the configured time server,
// from which the offset of the computer's clock is kept. The update flow reads the network
// time later; until an answer came, it is the computer's own time.

#include <QDateTime>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <optional>

class QUdpSocket;

class SntpClient : public QObject {
  Q_OBJECT

 public:
  static constexpr int kPacketSize = 48;
  static constexpr int kTimeoutMilliseconds = 5000;

  SntpClient(QString host, quint16 port, QObject* parent = nullptr);
  // The program's client: host and port from the settings.
  static SntpClient& shared();

  // Sends one query (after resolving the host); an answer sets the offset.
  void start();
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
  QUdpSocket* mSocket = nullptr;
  QTimer mTimeout;
  double mSentAt = 0;
  std::optional<double> mOffset;
};
