// The peer of the launch benchmark: a minimal Qt Widgets program that reads the same data over
// the same socket as the user interface and shows it. It connects to the running service and
// registers, as the user interface does, asks the service's status and its devices, and shows
// one main window of the user interface's size named "MainWindow" with a grid of tiles in a
// scroll area: one framed name per device ("DeviceHubView") and one for adding a device
// ("AddDeviceHubView"). It loads no pages, strings table, images, web engine or settings, and
// makes no other call. Ends with 1 when the service cannot be reached.

#include "client/IPC/IPCClient.h"
#include "core/IPC/ServiceStatus.h"
#include "core/device/ClientDevice.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cstdio>

namespace {

QFrame* tile(const QString& name, const QString& text, QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(name);
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setFixedSize(180, 170);
  auto* layout = new QVBoxLayout(frame);
  layout->addWidget(new QLabel(text, frame), 0, Qt::AlignHCenter | Qt::AlignBottom);
  return frame;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  IPCClient client(IPCClient::Options{});
  IPCServiceProtocol* service = client.setupConnection() ? client.service() : nullptr;
  if (!service) {
    std::fprintf(stderr, "no service to read from\n");
    return 1;
  }
  (void)service->getServiceStatus();
  const QList<ClientDevice> devices = service->getDevices();

  QMainWindow window;
  window.setObjectName(QStringLiteral("MainWindow"));
  window.resize(1000, 700);
  auto* scroll = new QScrollArea(&window);
  auto* grid = new QWidget(scroll);
  auto* layout = new QGridLayout(grid);
  constexpr int kColumns = 5;
  int index = 0;
  layout->addWidget(tile(QStringLiteral("AddDeviceHubView"), QStringLiteral("+"), grid), 0, 0);
  for (const ClientDevice& device : devices) {
    ++index;
    layout->addWidget(tile(QStringLiteral("DeviceHubView"), device.name(), grid), index / kColumns, index % kColumns);
  }
  scroll->setWidget(grid);
  scroll->setWidgetResizable(true);
  window.setCentralWidget(scroll);
  window.show();
  return QApplication::exec();
}
