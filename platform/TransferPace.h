#pragma once
// How slowly a web transfer may move before it is ended. A transfer that moved fewer than
// `bytesPerSecond` bytes a second on average over the last `seconds` ends with
// transferTooSlowError(), as curl's --speed-limit and --speed-time end one. The bytes of both
// directions count (the request and its body as they are sent, the answer's body as it arrives);
// interim answers ("100 Continue") and bytes that only keep a connection open are no progress.
//
// The rule is one for every web transfer of the system: the download queue's networking thread,
// the request layer's requests and kept connections (queries, the sync's uploads) and the
// networking library all watch their transfers with a TransferPace. Each transfer's own time-out
// (no byte for so long) stays as it is: the window is never shorter than that time-out, so a
// quiet spell the time-out allows is never cut short by the rule.
//
// The two settings are keys of the program's user defaults; a limit of 0 turns the rule off.
// The defaults let any link that moves something through: a transfer that keeps below 10 bytes a
// second for a whole minute carries nothing a user waits for.
//
// The windows run on the pace clock, which a test sets (setTransferPaceClockForTesting) to move
// time by hand and to have the rule look often.

#include "platform/Error.h"

#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

class QNetworkReply;
class QTimer;

namespace platform {

inline const QString kTransferSpeedLimitKey = QStringLiteral("transfer_speed_limit");  // bytes a second
inline const QString kTransferSpeedTimeKey = QStringLiteral("transfer_speed_time");    // seconds
inline constexpr double kDefaultTransferSpeedLimit = 10;
inline constexpr double kDefaultTransferSpeedTime = 60;

// User-info keys of the error of a transfer the rule ended: the rate (bytes a second) and the
// time (seconds) it was measured over.
inline constexpr char kTransferSpeedLimitErrorKey[] = "TransferSpeedLimit";
inline constexpr char kTransferSpeedTimeErrorKey[] = "TransferSpeedTime";

struct TransferSpeedLimit {
  double bytesPerSecond = kDefaultTransferSpeedLimit;
  double seconds = kDefaultTransferSpeedTime;

  // The program's settings, each its default when it is not set (or not a number).
  static TransferSpeedLimit ofProgram();
  // This limit for a transfer whose own time-out allows `quietSeconds` without a byte: the
  // window is stretched to that time-out when it is shorter.
  TransferSpeedLimit forTimeout(double quietSeconds) const;
  bool isOn() const { return bytesPerSecond > 0 && seconds > 0; }
  // The limit carried by an error of transferTooSlowError(), or none.
  static std::optional<TransferSpeedLimit> ofError(const Error& error);
};

// The error of a transfer the rule ended: the URL-loading domain's time-out (a transfer that is
// too slow has timed out, and is retried where a time-out is), with the limit under the keys
// above and the user's words for it (the strings table's "TransferTooSlow") as its description.
Error transferTooSlowError(const TransferSpeedLimit& limit);

// Counts the bytes of one transfer and tells, once, when its last window moved too few. It lives
// on the transfer's thread and looks at the pace once a second of the pace clock (more often
// under a test's clock). `tooSlow` runs from the event loop, never inside moved(); it does not
// run once the pace is stopped or gone.
class TransferPace : public QObject {
 public:
  TransferPace(const TransferSpeedLimit& limit, std::function<void()> tooSlow, QObject* parent = nullptr);
  ~TransferPace() override;
  TransferPace(const TransferPace&) = delete;
  TransferPace& operator=(const TransferPace&) = delete;

  const TransferSpeedLimit& limit() const { return mLimit; }
  // Bytes of the transfer that moved now.
  void moved(qint64 bytes);
  void stop();

 private:
  void check();

  const TransferSpeedLimit mLimit;
  std::function<void()> mTooSlow;
  QTimer* mTimer = nullptr;
  const std::function<double()> mClock;
  const double mStart;
  qint64 mMoved = 0;
  // (clock, bytes moved by then); the first is at or before the start of the window.
  std::deque<std::pair<double, qint64>> mSamples;
  bool mEnded = false;
};

// Watches a reply of the access manager: its upload and download progress count. When it is too
// slow, the reply is marked and aborted (it finishes with Qt's cancel error; transferTooSlow()
// then tells why). `quietSeconds` is the reply's own time-out.
void watchTransferPace(QNetworkReply* reply, double quietSeconds);
// The limit a reply was ended by, or none when the rule did not end it.
std::optional<TransferSpeedLimit> transferTooSlow(const QNetworkReply& reply);

// Tests: the pace clock (seconds; the steady clock when empty) and how often the rule looks,
// for the paces made from now on (each keeps the clock it was made with).
void setTransferPaceClockForTesting(std::function<double()> now, int checkEveryMs);

}  // namespace platform
