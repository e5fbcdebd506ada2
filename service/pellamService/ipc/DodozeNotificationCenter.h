#pragma once
// The service's messages to the user outside the user-interface program: server notifications
// fetched about once a week (the critical ones shown at once) and the service's own user
// notifications, shown as desktop notifications with a click action. While the
// user-interface program's window is open it shows nothing.

#include "core/IPC/IPCDeviceCalls.h"
#include "core/IPC/IPCNotificationCalls.h"
#include "core/IPC/IPCSyncCalls.h"
#include "service/pellamService/query/KnownDevices.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <mutex>

class ClientProxy;
class DodozeNotificationCenter;
namespace Dodoze::Cartography::Services::Interface::Proto::Application {
class NotificationsResponse;
}

// Desktop notifications over the freedesktop notification service; without a session bus or
// the service it logs a warning and shows nothing.
class DesktopNotifier : public QObject {
  Q_OBJECT
 public:
  explicit DesktopNotifier(DodozeNotificationCenter* center);
  void show(const QString& title, const QString& message, quint32 action, quint32 unitId);

 private slots:
  void actionInvoked(uint id, const QString& key);

 private:
  DodozeNotificationCenter* mCenter;
  QHash<uint, std::pair<quint32, quint32>> mActions;
};

class DodozeNotificationCenter : public QObject, public ipc::NotificationCalls {
  Q_OBJECT

 public:
  // One message of the server's answer; absent fields are empty.
  struct ServerMessage {
    std::optional<QString> title, message, linkText, linkUrl;
    std::optional<qint64> unitId;
    std::optional<qint32> type, level;
  };
  using FetchCompletion =
      std::function<void(const std::optional<QList<ServerMessage>>& messages, const std::optional<Error>& error)>;
  // Fetches the server notifications for the devices in the library.
  using Fetcher = std::function<void(FetchCompletion)>;
  // Actions of a clicked notification.
  enum Action : quint32 { OpenClient = 0, OpenKinexaPage = 1, OpenKinexaPageActivityTracker = 2 };

  static DodozeNotificationCenter& sharedNotificationCenter();
  // Tests make their own; a null fetcher fetches through the web service's notifications query
  // (fetchFromServer); `startTimers` false leaves the daily timer off.
  DodozeNotificationCenter(Fetcher fetcher, bool startTimers);
  ~DodozeNotificationCenter() override;

  void setClient(std::shared_ptr<ClientProxy> client) { mClient = std::move(client); }
  void setDevices(std::shared_ptr<ipc::DeviceCalls> devices) { mDevices = std::move(devices); }
  void setSyncManager(std::shared_ptr<ipc::SyncCalls> sync) { mSync = std::move(sync); }
  // The devices the notifications query names; without them it names none.
  void setKnownDevices(std::shared_ptr<const KnownDevices> devices) { mKnownDevices = std::move(devices); }
  QList<DodozeNotification> getNotifications() override;
  void checkForNotifications() override;
  // While the window is open the program shows the messages itself.
  void setIsClientWindowStatusOpen(bool open) override { mSuppress = open; }
  bool suppressMessages() const { return mSuppress; }

  void notifyWithTitle(const QString& title, const QString& message) { notifyWithTitle(title, message, OpenClient, 0); }
  void notifyWithTitle(const QString& title, const QString& message, quint32 action, quint32 unitId);
  void parseNotifications(const std::optional<QList<ServerMessage>>& messages, bool show);
  // Runs the notifications query for the known devices; its answer's messages, in order.
  void fetchFromServer(FetchCompletion completion);
  static QList<ServerMessage> serverMessages(
      const Dodoze::Cartography::Services::Interface::Proto::Application::NotificationsResponse& response);
  void timerTick();
  // The user clicked a notification with this action and unit.
  void activate(quint32 action, quint32 unitId);

  // What the last notification shown was (for tests; the desktop service may be absent).
  struct Shown {
    QString title, message;
    quint32 action = 0, unitId = 0;
  };
  const QList<Shown>& shown() const { return mShown; }

 private:
  Fetcher mFetcher;
  std::shared_ptr<ClientProxy> mClient;
  std::shared_ptr<ipc::DeviceCalls> mDevices;
  std::shared_ptr<ipc::SyncCalls> mSync;
  std::shared_ptr<const KnownDevices> mKnownDevices;
  std::mutex mMutex;
  std::optional<QList<DodozeNotification>> mNotifications;
  bool mSuppress = false;
  QTimer mTimer;
  DesktopNotifier* mNotifier;
  QList<Shown> mShown;
};
