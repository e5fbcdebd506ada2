#pragma once
// The user-interface program's one client of the service: connects by the registered name,
// registers for callbacks, forwards every call of the service's protocols (a call made while
// not connected sends nothing and gives the empty value), and hands each callback to every
// live listener that wants it.
//
// Callbacks arrive on the thread that set up the connection (the main thread), also while a
// synchronous call waits for its reply. Listeners are held weakly; each callback goes to a
// snapshot of the list taken under its lock, so listeners may register, unregister or call the
// service from inside a callback.

#include "client/IPC/IPCClientListener.h"
#include "core/IPC/IPCConnection.h"
#include "core/IPC/IPCProtocols.h"

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace client_ipc_detail {
// Hands the generated senders the current connection, if any.
class CurrentConnectionChannel : public IPCChannel {
 public:
  std::optional<QByteArray> call(const QByteArray& selector, const Coder& arguments) override;
  void sendOneWay(const QByteArray& selector, const Coder& arguments) override;

 protected:
  std::unique_ptr<IPCConnection> mConnection;
};
}  // namespace client_ipc_detail

class IPCClient : public QObject,
                  private client_ipc_detail::CurrentConnectionChannel,
                  public IPCServiceProtocolSender,
                  private IPCClientProtocolRelay {
  Q_OBJECT

 public:
  struct Options {
    QString socketPath;                   // empty: the registered name in the private socket folder
    QString version;                      // empty: the program's own version
    std::optional<IPCSettings> settings;  // none: from the user defaults
    // Whether the connection registers for callbacks. The service calls back one client, the
    // user-interface program; tools and tests that only make calls leave registration out, so
    // that they never take the callbacks away from it.
    bool registerForCallbacks = true;
  };

  static IPCClient& sharedIPCClient();
  explicit IPCClient(Options options);
  ~IPCClient() override;

  // Connects and registers once (unless the options leave registration out); true while a valid
  // connection exists afterwards.
  bool setupConnection();
  bool isConnected() const { return mConnection && mConnection->isOpen(); }
  // The service's protocols; nothing while not connected.
  IPCServiceProtocol* service() { return mRegistered && isConnected() ? this : nullptr; }
  IPCServiceProtocol* accountService() { return service(); }
  IPCServiceProtocol* marineService() { return service(); }
  IPCServiceProtocol* brindleService() { return service(); }
  IPCServiceProtocol* consentService() { return service(); }

  void registerListener(const std::shared_ptr<IPCClientListener>& listener);
  void unregisterListener(const IPCClientListener* listener);
  int listenerCount();

  // What happens when the service tells this program to quit (default: quit the event loop).
  void setTerminateHandler(std::function<void()> handler) { mTerminateHandler = std::move(handler); }
  // Told once when the connection to the service is lost without forceTerminate, after every
  // listener has been told (serviceConnectionLost).
  void setServiceLostHandler(std::function<void()> handler) { mServiceLostHandler = std::move(handler); }

  // Hands news to every live listener, as a callback of the service is handed to them.
  void tellListeners(const std::function<void(IPCClientListener&)>& news);

  // Seconds a synchronous call waits for its reply from now on, on this connection and the next;
  // none: the settings' limit again.
  void setCallTimeLimit(std::optional<double> seconds);

  // Drops the connection without telling the service, then runs the terminate handler: the
  // service's own request to quit, and the program's way out after a crash.
  void forceTerminate() override;

  // Registration goes from the client to the service, never the other way: refused.
  void registerWithServer(const IPCClientRegistration& client, Error* error) override;
  // Conveniences that are not sent as themselves.
  QVariantList startKinexaSync(quint32 unitID, bool userInitated, Error* error = nullptr) override;
  using IPCServiceProtocolSender::startKinexaSync;
  bool checkUpdatesForDodozeSdCard(const QString& uniqueCardId);
  using IPCServiceProtocolSender::checkUpdatesForDodozeSdCard;

 private:
  void relay(const char* selector, const std::function<void(IPCClientProtocol&)>& call) override;
  std::vector<std::shared_ptr<IPCClientListener>> liveListeners();
  void onDisconnected();

  Options mOptions;
  IPCSettings mSettings;
  std::optional<double> mCallTimeLimit;
  bool mRegistered = false;
  std::recursive_mutex mListenerMutex;
  std::vector<std::weak_ptr<IPCClientListener>> mListeners;
  std::function<void()> mTerminateHandler;
  std::function<void()> mServiceLostHandler;
};
