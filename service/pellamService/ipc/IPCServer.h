#pragma once
// The service's end of the IPC connection: registers the socket under the service's name,
// takes the client's registration (ending a client of another version), cancels every
// operation when the registered client's connection dies, and serves each call of the
// service on the main thread by handing it to the object that serves the call's area. A call
// whose arguments pass the limit the description gives it is answered with that error unread;
// a call the description marks background is decoded and served on the server's queue for calls
// (one at a time, in order) and answered from the main thread when it is done.

#include "core/IPC/IPCListener.h"
#include "core/IPC/IPCProtocols.h"
#include "platform/Dispatch.h"
#include "service/pellamService/ipc/ClientProxy.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <memory>

// What the program around the server decides when a client comes; tests leave it out.
class IPCServerDelegate {
 public:
  virtual ~IPCServerDelegate() = default;
  // A client registered: the service's start-of-session work.
  virtual void clientRegistered() {}
  // Shows the alert about a client of another version; true when the user chose to see it.
  virtual bool showOtherVersionAlert([[maybe_unused]] const QString& clientLocation) { return false; }
  virtual void revealInFileViewer([[maybe_unused]] const QString& path) {}
};

class IPCServer : public QObject, public ipc::SessionCalls {
  Q_OBJECT

 public:
  struct Options {
    IPCSettings settings = IPCSettings::fromUserDefaults();
    QString socketPath;      // empty: the registered name in the private socket folder
    QString serviceVersion;  // empty: the program's own version
    // How long a client of another version gets to end before the service ends it.
    int terminateWaitRounds = 20;           // of 0.5 seconds
    IPCServerDelegate* delegate = nullptr;  // not owned; outlives the server
  };

  // `areas` serve the calls; the server itself serves the session (registration).
  IPCServer(ipc::ServiceAreas areas, std::shared_ptr<ClientProxy> clientProxy, Options options);
  IPCServer(ipc::ServiceAreas areas, std::shared_ptr<ClientProxy> clientProxy)
      : IPCServer(std::move(areas), std::move(clientProxy), Options{}) {}
  ~IPCServer() override;

  // Whether the socket is registered (listening).
  bool isRegistered() const { return !mListener->path().isEmpty(); }
  QString socketPath() const { return mListener->path(); }
  bool isClientConnected() const { return mClientProxy->isClientConnected(); }
  // The connections open now, registered or not.
  int openConnectionCount() const { return int(mConnections.size()); }
  QList<IPCConnection*> connections() const { return mConnections.values(); }
  const std::shared_ptr<ClientProxy>& clientProxy() const { return mClientProxy; }
  // The objects that serve the calls, the session being this server.
  const ipc::ServiceAreas& areas() const { return mAreas; }

  void registerWithServer(const IPCClientRegistration& client) override;

 private:
  void onNewConnection(IPCConnection* connection);
  void connectionDidDie(IPCConnection* connection);
  bool serve(IPCConnection* connection, const IPCFrame& frame, QByteArray* reply, QString* error);
  void serveInBackground(IPCConnection* connection, const IPCFrame& frame);
  void endClientOfOtherVersion(IPCConnection* connection, const IPCClientRegistration& client);

  ipc::ServiceAreas mAreas;
  std::shared_ptr<ClientProxy> mClientProxy;
  Options mOptions;
  IPCListener* mListener;
  QSet<IPCConnection*> mConnections;
  // The connection of the client the proxy was last given; its death ends the client's session.
  QPointer<IPCConnection> mRegisteredClient;
  IPCConnection* mCaller = nullptr;  // the connection whose call is being served
  // Ends (with the calls queued on it) before the areas' objects go.
  std::unique_ptr<platform::DispatchQueue> mBackgroundCalls;
};
