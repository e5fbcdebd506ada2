#pragma once
// Whether the internet can be reached, checked every 30 seconds for the life of the main
// window, with the no-internet banner: posted at once when the connection is missing, then
// again after more than 300, 600, 900 ... seconds while it stays away, and dismissed when the
// connection comes back.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

class BannerBar;
class QNetworkAccessManager;

class ReachabilityProbe {
 public:
  virtual ~ReachabilityProbe() = default;
  // Calls `done` once, on the main thread, with whether the connection is there.
  virtual void check(std::function<void(bool reachable)> done) = 0;
};

// The system's network information where a backend reports reachability, else a HEAD request
// to the web service's base (time-out 10 seconds): any HTTP answer counts as reachable.
class NetworkReachabilityProbe final : public QObject, public ReachabilityProbe {
  Q_OBJECT

 public:
  static constexpr int kHeadTimeoutMilliseconds = 10000;
  explicit NetworkReachabilityProbe(QObject* parent = nullptr);
  void check(std::function<void(bool reachable)> done) override;

 private:
  QNetworkAccessManager* mManager = nullptr;
  bool mBackendLoaded = false;
};

class ReachabilityMonitor : public QObject {
  Q_OBJECT

 public:
  static constexpr double kCheckInterval = 30.0;
  static constexpr qint64 kBannerPauseStep = 300;

  // `clock` gives seconds since the reference date.
  ReachabilityMonitor(ReachabilityProbe& probe, BannerBar& banners, std::function<double()> clock,
                      QObject* parent = nullptr);

  // The first check now, then one every 30 seconds (through the time scale).
  void start();
  // One check; the next is queued when its answer has been handled (while started).
  void verifyNetworkConnection();
  // What a check does with its answer.
  void handleResult(bool reachable);

  bool hasInternetConnection() const { return mHasInternetConnection; }
  int counter() const { return mCounter; }
  double lastInternetBannerDisplay() const { return mLastInternetBannerDisplay; }

 private:
  ReachabilityProbe& mProbe;
  BannerBar& mBanners;
  std::function<double()> mClock;
  QTimer mTimer;
  bool mStarted = false;
  bool mHasInternetConnection = true;
  double mLastInternetBannerDisplay = 0;
  int mCounter = 0;
};
