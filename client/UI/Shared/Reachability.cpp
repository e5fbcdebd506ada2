#include "client/UI/Shared/Reachability.h"

#include "client/UI/Shared/BannerBar.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "platform/Log.h"
#include "platform/TransferPace.h"

#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>

NetworkReachabilityProbe::NetworkReachabilityProbe(QObject* parent) : QObject(parent) {}

void NetworkReachabilityProbe::check(std::function<void(bool reachable)> done) {
  if (!mBackendLoaded) {
    mBackendLoaded = true;
    QNetworkInformation::loadDefaultBackend();
  }
  if (const QNetworkInformation* info = QNetworkInformation::instance()) {
    const auto state = info->reachability();
    if (info->supports(QNetworkInformation::Feature::Reachability) &&
        state != QNetworkInformation::Reachability::Unknown) {
      done(state == QNetworkInformation::Reachability::Online);
      return;
    }
  }
  if (!mManager) mManager = new QNetworkAccessManager(this);
  QNetworkRequest request(ServerUtil::dodozeBaseUrl());
  request.setTransferTimeout(kHeadTimeoutMilliseconds);
  QNetworkReply* reply = mManager->head(request);
  platform::watchTransferPace(reply, kHeadTimeoutMilliseconds / 1000.0);
  connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
    // Any answer of the server, even an error status, shows that the network is there.
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    reply->deleteLater();
    done(answered);
  });
}

ReachabilityMonitor::ReachabilityMonitor(ReachabilityProbe& probe, BannerBar& banners, std::function<double()> clock,
                                         QObject* parent)
    : QObject(parent), mProbe(probe), mBanners(banners), mClock(std::move(clock)) {
  mTimer.setSingleShot(true);
  connect(&mTimer, &QTimer::timeout, this, &ReachabilityMonitor::verifyNetworkConnection);
}

void ReachabilityMonitor::start() {
  mStarted = true;
  verifyNetworkConnection();
}

void ReachabilityMonitor::verifyNetworkConnection() {
  QPointer<ReachabilityMonitor> self(this);
  mProbe.check([self](bool reachable) {
    if (!self) return;
    self->handleResult(reachable);
    if (self->mStarted) self->mTimer.start(UIConstants::scaledMilliseconds(kCheckInterval));
  });
}

void ReachabilityMonitor::handleResult(bool reachable) {
  if (!reachable) {
    mHasInternetConnection = false;
    const double now = mClock();
    if (now - mLastInternetBannerDisplay > double(mCounter * kBannerPauseStep)) {
      DLOG_INFO("MainWindowController: displaying internet required banner");
      mLastInternetBannerDisplay = now;
      ++mCounter;
      mBanners.postNotification(BannerRequest{localizedString(QStringLiteral("InternetLost")), kBannerTypeGlobal,
                                              kBannerDisplayError, 1, false});
    }
    return;
  }
  if (!mHasInternetConnection) {
    DLOG_INFO("MainWindowController: internet detected closing banner");
    mHasInternetConnection = true;
    mCounter = 0;
    mBanners.dismissGlobalNotificationOfType(kBannerTypeGlobal);
  }
}
