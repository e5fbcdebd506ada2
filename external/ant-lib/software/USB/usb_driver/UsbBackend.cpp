#include "software/USB/usb_driver/UsbBackend.h"

#include "software/USB/usb_driver/SocketUsbBackend.h"

#include <cstdlib>

std::shared_ptr<UsbBackend> MakeDefaultUsbBackend() {
  if (const char* socket = std::getenv("OSTREL_ANT_SIM_SOCKET"); socket && *socket)
    return std::make_shared<SocketUsbBackend>(socket);
  return MakeSystemUsbBackend();
}
