// A program that ends with its ANT stick open, as a program that never closes the stick itself
// does: the ANT manager stays installed as the shared one (whose holder is never destroyed) and
// the facade's agent of the watch holds it too. Prints how many worker threads of the ANT library
// ran while the stick was open and how many still run once the application object has gone;
// exit code 0 when the stick opened.

#include "DeviceLib/DeviceDataTypes/ANTFSMountPoint.h"
#include "DeviceLib/DeviceIO/AntManager.h"
#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "FakeUsbBackend.h"
#include "software/system/QRVSystem.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
  int whileOpen = 0;
  {
    QCoreApplication app(argc, argv);
    auto backend = std::make_shared<antsim::FakeUsbBackend>();
    backend->Plug(std::make_shared<antsim::SimStick>(antsim::SimStickConfig{}), antsim::SimStickForm::Direct);
    AntManagerConfig config;
    config.makeBackend = [backend] { return std::shared_ptr<UsbBackend>(backend); };
    auto manager = std::make_shared<AntManager>(config);
    if (manager->antHostStatus() != 2) return 2;
    AntManager::setSharedInstance(manager);
    whileOpen = QRVWorker::RunningCount();
  }
  std::printf("workers while open: %d; after the application: %d\n", whileOpen, QRVWorker::RunningCount());
  return 0;
}
