#include "service/pellamService/ipc/IPCServer.h"

#include "core/IPC/IPCCallErrors.h"
#include "core/IPC/IPCRecords.h"
#include "core/IPC/SharedRecords.h"
#include "core/util/OstrelConstants.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/HappensBefore.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <csignal>
#include <unistd.h>

IPCServer::IPCServer(ipc::ServiceAreas areas, std::shared_ptr<ClientProxy> clientProxy, Options options)
    : mAreas(std::move(areas)),
      mClientProxy(std::move(clientProxy)),
      mOptions(std::move(options)),
      mListener(new IPCListener(mOptions.settings, this)) {
  registerSharedRecordClasses();
  mAreas.session = ipc::borrowed<ipc::SessionCalls>(*this);
  if (mOptions.serviceVersion.isEmpty()) mOptions.serviceVersion = kOstrelShortVersion;
  connect(mListener, &IPCListener::newConnection, this, &IPCServer::onNewConnection);
  const QString path = mOptions.socketPath.isEmpty() ? ipc::socketPath() : mOptions.socketPath;
  if (!mListener->listen(path)) DLOG_WARN("Error registering server");
}

IPCServer::~IPCServer() {
  // The calls under way in the background end first; their answers are not sent.
  mBackgroundCalls.reset();
  mClientProxy->setClient(nullptr);
  for (IPCConnection* connection : std::as_const(mConnections)) {
    connection->disconnect(this);
    delete connection;
  }
}

void IPCServer::onNewConnection(IPCConnection* connection) {
  connection->setParent(this);
  mConnections.insert(connection);
  connection->setArgumentLimit([](QByteArrayView selector) {
    const ipc::SelectorInfo* info = ipc::findServiceSelector(selector);
    return info ? info->argumentLimit : ipc::kDefaultArgumentLimit;
  });
  connection->setIncomingHandler([this, connection](const IPCFrame& frame, QByteArray* reply, QString* error) {
    return serve(connection, frame, reply, error);
  });
  connect(connection, &IPCConnection::disconnected, this, [this, connection] { connectionDidDie(connection); });
}

bool IPCServer::serve(IPCConnection* connection, const IPCFrame& frame, QByteArray* reply, QString* error) {
  const ipc::SelectorInfo* info = ipc::findServiceSelector(frame.selector);
  if (frame.oversizeArguments > 0) {
    if (!info) {
      *error = QStringLiteral("Unknown call %1").arg(QString::fromLatin1(frame.selector));
      return false;
    }
    DLOG_WARN("IPC: refused {} of process {}: {} bytes of arguments, over its limit of {}", info->selector,
              connection->peerProcessId(), frame.oversizeArguments, info->argumentLimit);
    Coder refusal;
    refusal.encodeErrorValue(
        ipc::argumentsTooLargeError(QString::fromLatin1(info->selector), frame.oversizeArguments, info->argumentLimit));
    *reply = refusal.data();
    return true;
  }
  if (info && info->background && info->served) {
    serveInBackground(connection, frame);
    if (frame.kind == IPCFrameKind::Call) connection->deferReply();
    return true;
  }
  // An unknown selector is refused by the dispatch (its decoder says so).
  Decoder arguments(frame.payload);
  Coder result;
  IPCConnection* outer = std::exchange(mCaller, connection);
  const bool served = ipc::dispatchServiceCall(mAreas, frame.selector, arguments, result);
  mCaller = outer;
  if (!served) {
    const auto why = arguments.finish();
    *error = why ? why->message() : QStringLiteral("arguments do not decode");
    return false;
  }
  *reply = result.data();
  return true;
}

void IPCServer::serveInBackground(IPCConnection* connection, const IPCFrame& frame) {
  if (!mBackgroundCalls) mBackgroundCalls = std::make_unique<platform::DispatchQueue>(QStringLiteral("IPC-Calls"));
  QPointer<IPCConnection> caller(connection);
  const ipc::ServiceAreas areas = mAreas;
  mBackgroundCalls->async([this, areas, caller, frame] {
    Decoder arguments(frame.payload);
    Coder result;
    const bool served = ipc::dispatchServiceCall(areas, frame.selector, arguments, result);
    const QByteArray reply = result.data();
    QString why;
    if (!served) {
      const auto error = arguments.finish();
      why = error ? error->message() : QStringLiteral("arguments do not decode");
    }
    // The answer goes from the server's thread (the connections'), if the connection is still
    // there; the server outlives this block (it ends the queue first).
    platform::hb::invokeQueued(this, [caller, frame, served, reply, why] {
      if (!caller) return;
      if (!served) {
        DLOG_ERROR("IPC: dropped a frame and closed the connection: {}: {}", frame.selector.constData(), why);
        caller->close();
        return;
      }
      if (frame.kind == IPCFrameKind::Call) caller->sendReply(frame.sequence, frame.selector, reply);
    });
  });
}

void IPCServer::connectionDidDie(IPCConnection* connection) {
  mConnections.remove(connection);
  connection->deleteLater();
  // Only the death of the registered client's own connection ends its session: a tool that never
  // registered, or a client whose registration was replaced since, leaves the client as it is.
  if (!mRegisteredClient || mRegisteredClient != connection) return;
  mRegisteredClient = nullptr;
  DLOG_INFO("Connection to client is broken.");
  if (mAreas.device) mAreas.device->setRemountDodozeModeToMassStorage(false);
  if (mClientProxy->client() == connection || !mClientProxy->client()) mClientProxy->setClient(nullptr);
  if (mAreas.service) mAreas.service->cancelAllOperations();
}

// Registration and the service itself

void IPCServer::registerWithServer(const IPCClientRegistration& client) {
  DLOG_INFO("IPCServer: Registering client");
  IPCConnection* connection = mCaller;
  if (!connection) return;
  connection->markRegistered();
  mClientProxy->setClient(connection);
  // From here the client's death cancels the operations, also when it is a client of another
  // version that is being ended.
  mRegisteredClient = connection;
  if (client.version != mOptions.serviceVersion) endClientOfOtherVersion(connection, client);
  if (mOptions.delegate) mOptions.delegate->clientRegistered();
}

void IPCServer::endClientOfOtherVersion(IPCConnection* connection, const IPCClientRegistration& client) {
  DLOG_WARN("IPCServer: Version mismatch! Service:{} Client:{}", mOptions.serviceVersion, client.version);
  DLOG_WARN("IPCServer: Service location:{}\nClient location:{}", QCoreApplication::applicationFilePath(),
            client.programPath);
  DLOG_WARN("IPCServer: Terminating client.");
  auto gone = std::make_shared<bool>(!connection->isOpen());
  QObject guard;
  connect(connection, &IPCConnection::disconnected, &guard, [gone] { *gone = true; });
  connect(connection, &QObject::destroyed, &guard, [gone] { *gone = true; });
  mClientProxy->terminateClient();
  // Wait for the client to end, serving other requests meanwhile; a client that does not end in
  // time is ended by its process id (never this process).
  for (int round = 0; !*gone && round < mOptions.terminateWaitRounds; ++round) {
    QEventLoop loop;
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    connect(connection, &IPCConnection::disconnected, &loop, &QEventLoop::quit);
    loop.exec();
  }
  if (!*gone) {
    const qint64 pid = connection->peerProcessId();
    if (pid > 0 && pid != ::getpid()) ::kill(pid_t(pid), SIGTERM);
    connection->close();
  }
  if (mOptions.delegate && mOptions.delegate->showOtherVersionAlert(client.programPath)) {
    DLOG_INFO("IPCServer: Displaying location in Finder.");
    mOptions.delegate->revealInFileViewer(client.programPath);
  }
}
