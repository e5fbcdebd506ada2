#include "platform/TransferPace.h"

#include "platform/Bundle.h"
#include "platform/URLErrors.h"
#include "platform/UserDefaults.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QTimer>
#include <cmath>
#include <memory>
#include <mutex>

namespace platform {

namespace {

// The user interface's strings table, which both programs read from their shared data.
const QString kStringsTable = QStringLiteral("DodozeOstrel");
const QString kTooSlowTextKey = QStringLiteral("TransferTooSlow");
// A reply's mark: the limit that ended it.
constexpr char kTooSlowProperty[] = "ostrelTransferTooSlow";
constexpr int kCheckEveryMs = 1000;

struct PaceClock {
  std::mutex mutex;
  std::function<double()> now;  // guarded by mutex; empty: the steady clock
  int checkEveryMs = kCheckEveryMs;
};

PaceClock& paceClock() {
  static PaceClock clock;
  return clock;
}

double steadySeconds() {
  static const QElapsedTimer started = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  return double(started.nsecsElapsed()) / 1e9;
}

// The clock of a pace made now; it keeps it for its life.
std::function<double()> currentClock() {
  std::lock_guard lock(paceClock().mutex);
  return paceClock().now ? paceClock().now : std::function<double()>(steadySeconds);
}

int checkEveryMs() {
  std::lock_guard lock(paceClock().mutex);
  return paceClock().checkEveryMs;
}

double setting(const QString& key, double fallback) {
  if (UserDefaults::standardDomain().isEmpty()) return fallback;
  const QVariant value = UserDefaults::standard().objectForKey(key);
  bool number = false;
  const double read = value.toDouble(&number);
  return value.isValid() && number && std::isfinite(read) ? read : fallback;
}

QString number(double value) { return QString::number(value, 'g', 10); }

}  // namespace

TransferSpeedLimit TransferSpeedLimit::ofProgram() {
  return {setting(kTransferSpeedLimitKey, kDefaultTransferSpeedLimit),
          setting(kTransferSpeedTimeKey, kDefaultTransferSpeedTime)};
}

TransferSpeedLimit TransferSpeedLimit::forTimeout(double quietSeconds) const {
  TransferSpeedLimit stretched = *this;
  if (std::isfinite(quietSeconds) && quietSeconds > stretched.seconds) stretched.seconds = quietSeconds;
  return stretched;
}

std::optional<TransferSpeedLimit> TransferSpeedLimit::ofError(const Error& error) {
  const QVariant rate = error.userInfo().value(QString::fromLatin1(kTransferSpeedLimitErrorKey));
  const QVariant time = error.userInfo().value(QString::fromLatin1(kTransferSpeedTimeErrorKey));
  if (!rate.isValid() || !time.isValid()) return std::nullopt;
  return TransferSpeedLimit{rate.toDouble(), time.toDouble()};
}

Error transferTooSlowError(const TransferSpeedLimit& limit) {
  // The words are the user interface's; a program without its strings (a test of a library)
  // says the same in English.
  QString text = Bundle::main().localizedString(
      kTooSlowTextKey,
      QStringLiteral("The connection was too slow: less than %@ bytes a second came through for %@ seconds."),
      kStringsTable);
  for (const double value : {limit.bytesPerSecond, limit.seconds}) {
    const qsizetype at = text.indexOf(QLatin1String("%@"));
    if (at >= 0) text.replace(at, 2, number(value));
  }
  Error error = Error::errorWithDomain(QString::fromLatin1(kURLErrorDomain), kURLErrorTimedOut, text);
  error.userInfo().insert(QString::fromLatin1(kTransferSpeedLimitErrorKey), limit.bytesPerSecond);
  error.userInfo().insert(QString::fromLatin1(kTransferSpeedTimeErrorKey), limit.seconds);
  return error;
}

// ---- The pace of one transfer

TransferPace::TransferPace(const TransferSpeedLimit& limit, std::function<void()> tooSlow, QObject* parent)
    : QObject(parent), mLimit(limit), mTooSlow(std::move(tooSlow)), mClock(currentClock()), mStart(mClock()) {
  mSamples.emplace_back(mStart, 0);
  if (!mLimit.isOn()) return;
  mTimer = new QTimer(this);
  connect(mTimer, &QTimer::timeout, this, [this] { check(); });
  mTimer->start(checkEveryMs());
}

TransferPace::~TransferPace() = default;

void TransferPace::moved(qint64 bytes) {
  if (bytes > 0) mMoved += bytes;
}

void TransferPace::stop() {
  mEnded = true;
  if (mTimer) mTimer->stop();
}

void TransferPace::check() {
  if (mEnded) return;
  const double now = mClock();
  // A look at the time of the last sample adds nothing: what moved since counts at the next time.
  if (now > mSamples.back().first) mSamples.emplace_back(now, mMoved);
  const double windowStart = now - mLimit.seconds;
  // The oldest sample kept is the last one at or before the window's start.
  while (mSamples.size() > 1 && mSamples[1].first <= windowStart) mSamples.pop_front();
  if (mSamples.front().first > windowStart) return;  // a whole window has not passed yet
  const double movedInWindow = double(mMoved - mSamples.front().second);
  if (movedInWindow >= mLimit.bytesPerSecond * mLimit.seconds) return;
  stop();
  // From the event loop: the transfer's owner may end it, and this pace with it, at once.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (mTooSlow) mTooSlow();
      },
      Qt::QueuedConnection);
}

// ---- Replies of the access manager

void watchTransferPace(QNetworkReply* reply, double quietSeconds) {
  if (!reply) return;
  const TransferSpeedLimit limit = TransferSpeedLimit::ofProgram().forTimeout(quietSeconds);
  if (!limit.isOn()) return;
  auto* pace = new TransferPace(
      limit,
      [reply, limit] {
        if (reply->isFinished()) return;
        reply->setProperty(kTooSlowProperty, QVariantList{limit.bytesPerSecond, limit.seconds});
        reply->abort();
      },
      reply);
  // Each direction's progress is a total of its own, which starts over when a redirection is followed.
  const auto count = [pace](qint64 bytes, qint64& last) {
    if (bytes < last) last = 0;
    pace->moved(bytes - last);
    last = bytes;
  };
  QObject::connect(reply, &QNetworkReply::uploadProgress, pace,
                   [count, last = qint64(0)](qint64 bytes, qint64) mutable { count(bytes, last); });
  QObject::connect(reply, &QNetworkReply::downloadProgress, pace,
                   [count, last = qint64(0)](qint64 bytes, qint64) mutable { count(bytes, last); });
  QObject::connect(reply, &QNetworkReply::finished, pace, [pace] { pace->stop(); });
}

std::optional<TransferSpeedLimit> transferTooSlow(const QNetworkReply& reply) {
  const QVariantList mark = reply.property(kTooSlowProperty).toList();
  if (mark.size() != 2) return std::nullopt;
  return TransferSpeedLimit{mark[0].toDouble(), mark[1].toDouble()};
}

void setTransferPaceClockForTesting(std::function<double()> now, int checkEveryMs) {
  std::lock_guard lock(paceClock().mutex);
  paceClock().now = std::move(now);
  paceClock().checkEveryMs = checkEveryMs > 0 ? checkEveryMs : kCheckEveryMs;
}

}  // namespace platform
