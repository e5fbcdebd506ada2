#include "client/IPC/IPCClient.h"

#include "core/IPC/IPCRecords.h"
#include "core/IPC/SharedRecords.h"
#include "core/util/OstrelConstants.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QPointer>

namespace client_ipc_detail {

std::optional<QByteArray> CurrentConnectionChannel::call(const QByteArray& selector, const Coder& arguments) {
  if (!mConnection) {
    DLOG_ERROR("IPCClient: {} called without a connection to the service", selector.constData());
    return std::nullopt;
  }
  return mConnection->call(selector, arguments);
}

void CurrentConnectionChannel::sendOneWay(const QByteArray& selector, const Coder& arguments) {
  if (!mConnection) {
    DLOG_ERROR("IPCClient: {} sent without a connection to the service", selector.constData());
    return;
  }
  mConnection->sendOneWay(selector, arguments);
}

}  // namespace client_ipc_detail

IPCClient& IPCClient::sharedIPCClient() {
  static IPCClient* client = new IPCClient(Options{});
  return *client;
}

IPCClient::IPCClient(Options options)
    : IPCServiceProtocolSender(static_cast<IPCChannel&>(*this)),
      mOptions(std::move(options)),
      mSettings(mOptions.settings.value_or(IPCSettings::fromUserDefaults())) {
  registerSharedRecordClasses();
  if (mOptions.version.isEmpty()) mOptions.version = kOstrelShortVersion;
  mTerminateHandler = [] {
    if (auto* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
  };
}

IPCClient::~IPCClient() {
  if (mConnection) mConnection->disconnect(this);
}

bool IPCClient::setupConnection() {
  if (isConnected()) {
    DLOG_INFO("Connection already set up");
    return true;
  }
  mRegistered = false;
  const QString path = mOptions.socketPath.isEmpty() ? ipc::socketPath() : mOptions.socketPath;
  mConnection = IPCConnection::connectToServer(path, mSettings);
  if (!mConnection) {
    DLOG_ERROR("IPCClient: Error connecting to service.  Connection is nil");
    return false;
  }
  mConnection->setIncomingHandler([this](const IPCFrame& frame, QByteArray*, QString* error) {
    Decoder arguments(frame.payload);
    if (ipc::dispatchClientCallback(static_cast<IPCClientProtocolRelay&>(*this), frame.selector, arguments))
      return true;
    const auto why = arguments.finish();
    *error = why ? why->message() : QStringLiteral("arguments do not decode");
    return false;
  });
  connect(mConnection.get(), &IPCConnection::disconnected, this, &IPCClient::onDisconnected);
  if (mCallTimeLimit) mConnection->setCallTimeout(*mCallTimeLimit);
  if (!mOptions.registerForCallbacks) {
    mRegistered = true;
    return true;
  }
  IPCClientRegistration registration{mOptions.version, QCoreApplication::applicationPid(),
                                     QCoreApplication::applicationFilePath()};
  QPointer<IPCClient> self(this);
  IPCServiceProtocolSender::registerWithServer(registration, nullptr);
  if (!self || !isConnected()) return false;
  mRegistered = true;
  return true;
}

void IPCClient::setCallTimeLimit(std::optional<double> seconds) {
  mCallTimeLimit = seconds;
  if (mConnection) mConnection->setCallTimeout(seconds.value_or(mSettings.callTimeout));
}

void IPCClient::onDisconnected() {
  if (!mConnection) return;  // ended by forceTerminate
  DLOG_ERROR("IPCClient: the connection to the service was lost");
  mRegistered = false;
  // What the service was doing ends with it: its operations never report again.
  for (const auto& listener : liveListeners()) listener->serviceConnectionLost();
  if (mServiceLostHandler) mServiceLostHandler();
}

void IPCClient::forceTerminate() {
  if (auto connection = std::move(mConnection)) {
    connection->disconnect(this);
    connection->close();
    connection.release()->deleteLater();  // may be serving this very callback
  }
  mRegistered = false;
  if (mTerminateHandler) mTerminateHandler();
}

void IPCClient::registerWithServer(const IPCClientRegistration&, Error*) {
  DLOG_ERROR("IPCClient: registerWithServer is not a call of the client");
}

QVariantList IPCClient::startKinexaSync(quint32 unitID, bool userInitated, Error* error) {
  return startKinexaSync(unitID, true, userInitated, error);
}

bool IPCClient::checkUpdatesForDodozeSdCard(const QString& uniqueCardId) {
  return checkUpdatesForDodozeSdCard(uniqueCardId, QString());
}

void IPCClient::registerListener(const std::shared_ptr<IPCClientListener>& listener) {
  if (!listener) return;
  std::lock_guard lock(mListenerMutex);
  std::erase_if(mListeners, [](const auto& weak) { return weak.expired(); });
  for (size_t i = 0; i < mListeners.size(); ++i) {
    if (mListeners[i].lock() == listener) {
      DLOG_VERBOSE("IPCClient - listener already registered at index {}, ignoring", i);
      return;
    }
  }
  const IPCClientListener& registered = *listener;  // named first: clang warns about typeid of a call
  DLOG_INFO("IPCClient - registering {} at index {}", typeid(registered).name(), mListeners.size());
  mListeners.push_back(listener);
  DLOG_VERBOSE("IPCClient - registration complete");
}

void IPCClient::unregisterListener(const IPCClientListener* listener) {
  std::lock_guard lock(mListenerMutex);
  std::erase_if(mListeners, [listener](const auto& weak) {
    const auto strong = weak.lock();
    return !strong || strong.get() == listener;
  });
}

int IPCClient::listenerCount() {
  std::lock_guard lock(mListenerMutex);
  std::erase_if(mListeners, [](const auto& weak) { return weak.expired(); });
  return int(mListeners.size());
}

void IPCClient::relay(const char* selector, const std::function<void(IPCClientProtocol&)>& call) {
  if (qstrcmp(selector, "forceTerminate") == 0) {
    forceTerminate();  // handled here, passed to nobody
    return;
  }
  for (const auto& listener : liveListeners()) call(*listener);
}

void IPCClient::tellListeners(const std::function<void(IPCClientListener&)>& news) {
  for (const auto& listener : liveListeners()) news(*listener);
}

std::vector<std::shared_ptr<IPCClientListener>> IPCClient::liveListeners() {
  std::vector<std::shared_ptr<IPCClientListener>> snapshot;
  std::lock_guard lock(mListenerMutex);
  std::erase_if(mListeners, [](const auto& weak) { return weak.expired(); });
  for (const auto& weak : mListeners)
    if (auto strong = weak.lock()) snapshot.push_back(std::move(strong));
  return snapshot;
}
