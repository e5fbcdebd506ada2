#include "service/pellamService/ipc/DodozeNotificationCenter.h"

#include "NotificationsResponse.pb.h"
#include "core/device/ClientDevice.h"
#include "core/device/DeviceRecords.h"
#include "core/notifications/DodozeNotification.h"
#include "core/util/OstrelConstants.h"
#include "platform/HappensBefore.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "service/pellamService/ipc/ClientProxy.h"
#include "service/pellamService/query/NotificationsDelegate.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QHash>
#include <QPointer>
#include <QRandomGenerator>

namespace {
const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kLastCheckKey = QStringLiteral("last_notification_check");
constexpr qint64 kCheckInterval = 604800;  // seconds between fetches
}  // namespace

DesktopNotifier::DesktopNotifier(DodozeNotificationCenter* center) : QObject(center), mCenter(center) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  bus.connect(kNotificationsService, kNotificationsPath, kNotificationsService, QStringLiteral("ActionInvoked"), this,
              SLOT(actionInvoked(uint, QString)));
}

void DesktopNotifier::show(const QString& title, const QString& message, quint32 action, quint32 unitId) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    DLOG_WARN("No session bus: notification not shown: {}", title);
    return;
  }
  QDBusInterface notifications(kNotificationsService, kNotificationsPath, kNotificationsService, bus);
  QDBusReply<uint> reply =
      notifications.call(QStringLiteral("Notify"), kClientApplicationName, uint(0), kApplicationId, title, message,
                         QStringList{QStringLiteral("default"), QStringLiteral("Open")},
                         QVariantMap{{QStringLiteral("desktop-entry"), kApplicationId}}, qint32(-1));
  if (!reply.isValid()) {
    DLOG_WARN("The desktop notification service is missing: {}", reply.error().message());
    return;
  }
  DLOG_INFO("Notification delivered: {}", title);
  mActions.insert(reply.value(), {action, unitId});
}

void DesktopNotifier::actionInvoked(uint id, const QString&) {
  const auto it = mActions.constFind(id);
  if (it != mActions.cend()) mCenter->activate(it->first, it->second);
}

DodozeNotificationCenter& DodozeNotificationCenter::sharedNotificationCenter() {
  static DodozeNotificationCenter* center = new DodozeNotificationCenter(nullptr, true);
  return *center;
}

DodozeNotificationCenter::DodozeNotificationCenter(Fetcher fetcher, bool startTimers)
    : mFetcher(std::move(fetcher)), mNotifier(new DesktopNotifier(this)) {
  if (!mFetcher) mFetcher = [this](FetchCompletion completion) { fetchFromServer(std::move(completion)); };
  if (!startTimers) return;
  auto* generator = QRandomGenerator::global();
  mTimer.setInterval(std::chrono::seconds(86400));
  connect(&mTimer, &QTimer::timeout, this, &DodozeNotificationCenter::timerTick);
  QTimer::singleShot(std::chrono::seconds(generator->bounded(86400)), this, [this] {
    timerTick();
    mTimer.start();
  });
  QTimer::singleShot(std::chrono::seconds(1 + generator->bounded(840)), this, &DodozeNotificationCenter::timerTick);
}

DodozeNotificationCenter::~DodozeNotificationCenter() = default;

QList<DodozeNotification> DodozeNotificationCenter::getNotifications() {
  std::lock_guard lock(mMutex);
  return mNotifications.value_or(QList<DodozeNotification>());
}

void DodozeNotificationCenter::timerTick() {
  const QDateTime last = platform::UserDefaults::standard().dateForKey(kLastCheckKey);
  if (!last.isValid() || last.secsTo(QDateTime::currentDateTimeUtc()) > kCheckInterval) checkForNotifications();
}

void DodozeNotificationCenter::checkForNotifications() {
  platform::hb::invokeQueued(this, [this] {
    mFetcher([self = QPointer(this)](const std::optional<QList<ServerMessage>>& messages,
                                     const std::optional<Error>& error) {
      if (!self) return;
      if (error) {
        DLOG_WARN("Failed to get notifications from server: {}", error->message());
        return;
      }
      self->parseNotifications(messages, true);
      platform::UserDefaults::standard().setObject(QDateTime::currentDateTimeUtc(), kLastCheckKey);
    });
  });
}

void DodozeNotificationCenter::fetchFromServer(FetchCompletion completion) {
  performTypedRequest(std::make_shared<NotificationsDelegate>(mKnownDevices),
                      [completion = std::move(completion)](const std::optional<NotificationsAnswer>& response,
                                                           const std::optional<Error>& error) {
                        if (error) {
                          completion(std::nullopt, error);
                          return;
                        }
                        if (!response || !*response) {
                          completion(std::nullopt, std::nullopt);
                          return;
                        }
                        completion(serverMessages(**response), std::nullopt);
                      });
}

QList<DodozeNotificationCenter::ServerMessage> DodozeNotificationCenter::serverMessages(
    const Dodoze::Cartography::Services::Interface::Proto::Application::NotificationsResponse& response) {
  const auto text = [](bool present, const std::string& value) -> std::optional<QString> {
    if (!present) return std::nullopt;
    return QString::fromStdString(value);
  };
  QList<ServerMessage> out;
  out.reserve(response.messages_size());
  for (const auto& m : response.messages()) {
    ServerMessage message;
    message.title = text(m.has_title(), m.title());
    message.message = text(m.has_message(), m.message());
    message.linkText = text(m.has_linktext(), m.linktext());
    message.linkUrl = text(m.has_linkurl(), m.linkurl());
    if (m.has_unitid()) message.unitId = m.unitid();
    if (m.has_type()) message.type = qint32(m.type());
    if (m.has_level()) message.level = qint32(m.level());
    out.append(message);
  }
  return out;
}

void DodozeNotificationCenter::parseNotifications(const std::optional<QList<ServerMessage>>& messages, bool show) {
  std::optional<QList<DodozeNotification>> list;
  if (messages && !messages->isEmpty()) {
    list.emplace();
    for (const ServerMessage& m : *messages) {
      DodozeNotification n;
      n.title = m.title.value_or(QString());
      n.message = m.message.value_or(QString());
      if (m.linkUrl) n.link = Hyperlink(m.linkText.value_or(QString()), *m.linkUrl);
      n.level = m.level && *m.level >= 1 && *m.level <= 3 ? *m.level : 0;
      n.type = m.type && *m.type >= 1 && *m.type <= 4 ? *m.type : 0;
      n.unitId = m.unitId ? quint32(*m.unitId) : 0;
      if (mDevices && n.unitId != 0)
        if (auto device = mDevices->getManagedDeviceWithID(n.unitId)) n.deviceModel = device->model();
      if (show && n.level == DodozeNotification::kLevelCritical)
        notifyWithTitle(n.title, n.message, OpenClient, n.unitId);
      list->append(n);
    }
  }
  {
    std::lock_guard lock(mMutex);
    mNotifications = list;
  }
  if (list && mClient) mClient->notificationsAvailable(*list);
}

void DodozeNotificationCenter::notifyWithTitle(const QString& title, const QString& message, quint32 action,
                                               quint32 unitId) {
  if (mSuppress) {
    DLOG_INFO("Suppressing notification with message: {}", message);
    return;
  }
  mShown.append({title, message, action, unitId});
  mNotifier->show(title, message, action, unitId);
}

void DodozeNotificationCenter::activate(quint32 action, quint32 unitId) {
  DLOG_INFO("Notification activated: {} {}", action, unitId);
  if (action == OpenKinexaPage || action == OpenKinexaPageActivityTracker) {
    if (mSync)
      mSync->launchAuthenticatedKinexaUrlForDevice(
          unitId, action == OpenKinexaPage ? QString() : QStringLiteral("&activity-tracker=true"));
    if (action == OpenKinexaPageActivityTracker && mDevices) mDevices->setHasSeenActivityTrackerError(true, unitId);
    return;
  }
  if (mClient) mClient->openClient({QStringLiteral("-unitId"), QString::number(unitId)}, true);
}
