#include "client/UI/Shared/ConnectDeviceWindowController.h"

#include "client/IPC/FunctionListener.h"
#include "client/IPC/PageListener.h"
#include "client/UI/Shared/Doors/FloorDoors.h"
#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/operation/DeviceOpProgress.h"
#include "platform/Log.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr qint32 kAntHostReady = 2;

ConnectDeviceWindowController::ModalOverride& modalOverride() {
  static ConnectDeviceWindowController::ModalOverride answer;
  return answer;
}

}  // namespace

// ---- Waiting for a device

DeviceWaitWindow::DeviceWaitWindow(quint32 unitID, ServiceClient& client, const char* name, const QString& title,
                                   QWidget* parent)
    : QDialog(parent),
      mUnitID(unitID),
      mClient(client),
      mName(name),
      mListening(client, std::make_shared<PageListener>(this)) {
  setObjectName(QString::fromLatin1(name));
  setWindowTitle(title);
  fitWindowToTitle(this);
  DLOG_INFO("{}: window loaded", mName);
}

DeviceWaitWindow::~DeviceWaitWindow() = default;

void DeviceWaitWindow::addWaitingFoot(QVBoxLayout* layout, const char* spinnerName) {
  auto* spinner = new QProgressBar(this);
  if (spinnerName) spinner->setObjectName(QString::fromLatin1(spinnerName));
  spinner->setRange(0, 0);
  auto* cancel = new QPushButton(localizedString(QStringLiteral("Cancel")), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  connect(cancel, &QPushButton::clicked, this, [this] { closeWindowWithResult(kCancelled); });
  layout->addWidget(spinner);
  layout->addWidget(cancel, 0, Qt::AlignRight);
  mListening.start();
}

Question DeviceWaitWindow::openFor(QObject* asker, std::function<void(int)> ended) {
  return DialogRunner::shared().open(this, asker, std::move(ended));
}

void DeviceWaitWindow::closeWindowWithResult(int result) {
  if (mClosed) return;
  mClosed = true;
  DLOG_INFO("{}: close window with result: {}", mName, result == kCancelled ? "NSCancelButton" : "NSOKButton");
  mListening.stop();
  endDialog(this, result);
  close();
}

// ---- Plug in the device

ConnectDeviceWindowController::ConnectDeviceWindowController(const ClientDevice& device, ServiceClient& client,
                                                             bool reconnect, QWidget* parent,
                                                             QList<OperationToken> followed)
    : DeviceWaitWindow(device.unitID(), client, "ConnectDeviceWindowController",
                       localizedString(QStringLiteral("ConnectDevice")), parent),
      mDeviceName(device.name().isEmpty() ? device.model() : device.name()),
      mIsAnt(!reconnect && isAntMount(device.mountType())),
      mIsReconnect(reconnect),
      mFollowed(std::move(followed)),
      mOperations(client) {
  if (!mFollowed.isEmpty()) {
    // The service ends an operation whose device stays away; the window then has nothing to
    // wait for.
    auto listener = std::make_shared<FunctionListener>(this);
    listener->onUpdateStateChangedForDevice = [this](const DeviceOpProgress& progress, quint32 unit) {
      if (unit == mUnitID && progress.isComplete() && mFollowed.contains(progress.token()))
        closeWindowWithResult(kOperationEnded);
    };
    mOperations.listenWith(listener);
    mOperations.start();
  }
  auto* layout = new QVBoxLayout(this);
  auto* header = new QLabel(headerText(), this);
  header->setObjectName(QStringLiteral("headerLabel"));
  auto* body = new QLabel(bodyText(), this);
  body->setObjectName(QStringLiteral("bodyLabel"));
  body->setWordWrap(true);
  auto* searching = new QLabel(
      localizedString(mIsAnt ? QStringLiteral("SearchingForAnt") : QStringLiteral("SearchingForDevice")), this);
  searching->setObjectName(QStringLiteral("searchingLabel"));
  layout->addWidget(header);
  layout->addWidget(body);
  layout->addWidget(searching);
  addWaitingFoot(layout, nullptr);
}

ConnectDeviceWindowController::~ConnectDeviceWindowController() = default;

QString ConnectDeviceWindowController::headerText() const {
  if (mIsReconnect) return localizedString(QStringLiteral("ReconnectDeviceHeader"));
  return localizedString(mIsAnt ? QStringLiteral("PlugInDeviceAnt") : QStringLiteral("PlugInDevice"));
}

QString ConnectDeviceWindowController::bodyText() const {
  if (mIsReconnect) return localizedString(QStringLiteral("ReconnectDeviceBody"));
  if (mIsAnt) return localizedString(QStringLiteral("PlugInAntContinue"));
  return fillText(QStringLiteral("PlugInDeviceContinue"), {mDeviceName});
}

void ConnectDeviceWindowController::setModalOverride(ModalOverride answer) { modalOverride() = std::move(answer); }

Question ConnectDeviceWindowController::showModalForDevice(quint32 unitID, ServiceClient& client, QObject* asker,
                                                           std::function<void(int)> answered,
                                                           const QList<OperationToken>& followed) {
  const QPointer<QObject> alive(asker);
  const auto answer = [&](int result) {
    if (answered && (!asker || alive)) answered(result);
    return Question();
  };
  if (modalOverride()) return answer(modalOverride()(unitID, client));
  IPCServiceProtocol* service = client.service();
  std::optional<ClientDevice> device = service ? service->getFullDevice(unitID) : std::nullopt;
  // A service started again after a loss may listen before this program's next look for it: it
  // is asked now, rather than the device taken for unknown.
  if (!device && client.setupConnection()) {
    service = client.service();
    device = service ? service->getFullDevice(unitID) : std::nullopt;
  }
  if (!device) return answer(kCancelled);
  const auto ready = [service](const ClientDevice& d) {
    return d.connected() && (!isAntMount(d.mountType()) || service->antHostStatus() == kAntHostReady);
  };
  if (ready(*device)) return answer(kConnected);
  // The window listens from here on; a device that came between the first look and now sent
  // its news before anyone listened, so the service is asked once more.
  auto* window = new ConnectDeviceWindowController(*device, client, false, nullptr, followed);
  service = client.service();
  if (const std::optional<ClientDevice> now = service ? service->getFullDevice(unitID) : std::nullopt;
      now && ready(*now)) {
    delete window;
    return answer(kConnected);
  }
  return window->openFor(asker, std::move(answered));
}

bool ConnectDeviceWindowController::deviceReady() const {
  IPCServiceProtocol* service = mClient.service();
  if (!service) return false;
  // The service's own word on the device's connection: the record of a device the user has, or
  // the summary of one found and not added yet.
  bool connected = false;
  if (const std::optional<ClientDevice> managed = service->getManagedDeviceWithID(mUnitID)) {
    connected = managed->connected();
  } else if (const std::optional<ClientDeviceInfo> found = service->getUnmanagedDeviceWithID(mUnitID)) {
    connected = found->connected();
  }
  return connected && (!mIsAnt || service->antHostStatus() == kAntHostReady);
}

void ConnectDeviceWindowController::showEvent(QShowEvent* event) {
  DeviceWaitWindow::showEvent(event);
  if (mIsReconnect) return;
  QTimer::singleShot(0, this, [this] {
    if (deviceReady()) closeWindowWithResult(kConnected);
  });
}

void ConnectDeviceWindowController::deviceAttached(quint32 unitID) {
  if (unitID == mUnitID && !mIsAnt) closeWindowWithResult(kConnected);
}

void ConnectDeviceWindowController::antStickConnectionChanged(bool connected) {
  if (connected && mIsAnt) closeWindowWithResult(kConnected);
}

void ensureDeviceConnected(ServiceClient& client, quint32 unitId, QWidget* asker, std::function<void(bool)> then) {
  const QPointer<QWidget> alive(asker);
  const auto decide = [&](bool connected) {
    if (then && (!asker || alive)) then(connected);
  };
  IPCServiceProtocol* service = client.service();
  if (service) {
    const std::optional<ClientDevice> device = service->getManagedDeviceWithID(unitId);
    if (device && device->connected()) return decide(true);
  }
  QDialog* modal = doors::open<doors::ConnectDeviceWindow>(asker, {.unitId = unitId});
  if (!modal) return decide(false);
  DialogRunner::shared().open(modal, asker, [then = std::move(then)](int answer) {
    if (then) then(answer != 0);
  });
}
