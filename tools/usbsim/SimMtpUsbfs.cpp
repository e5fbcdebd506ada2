#include "SimMtpUsbfs.h"

#include "SimMtpBackend.h"
#include "UmockdevNodeHandler.h"
#include "UsbfsUrbs.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <linux/usbdevice_fs.h>
#include <mutex>
#include <optional>
#include <sys/ioctl.h>
#include <umockdev.h>
#include <utility>
#include <vector>

namespace usbsim {

namespace {

struct Answer {
  long result = 0;
  int error = 0;
};

}  // namespace

struct SimMtpUsbfs::State {
  using Urb = UsbfsUrbs::Urb;

  std::shared_ptr<SimMtpDevice> device;
  std::mutex mutex;
  UsbfsUrbs urbs;
  std::deque<Urb> pendingIn;
  std::deque<Urb> pendingInterrupt;
  bool gone = false;
  size_t submitted = 0;

  UMockdevTestbed* testbed = nullptr;
  gchar* sysfs = nullptr;
  std::unique_ptr<UmockdevNodeHandler> node;

  Answer Ioctl(const void* client, unsigned long request, UMockdevIoctlData* arg) {
    std::lock_guard lock(mutex);
    urbs.FreeReaped();
    if (request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY) {
      const int error = urbs.Reap(client, arg, gone ? ENODEV : EAGAIN);
      return error ? Answer{-1, error} : Answer{};
    }
    if (gone) return {-1, ENODEV};
    switch (request) {
      case USBDEVFS_GET_CAPABILITIES: {
        // Zero-length packets on request, and URBs of any size.
        const uint32_t caps = 0x01 | 0x04;
        std::memcpy(arg->data, &caps, std::min(sizeof caps, size_t(arg->data_len)));
        return {};
      }
      case USBDEVFS_CLAIMINTERFACE:
        if (device->HasFault(SimMtpFault::InterfaceBusy)) return {-1, EBUSY};
        return {};
      case USBDEVFS_SETCONFIGURATION:
      case USBDEVFS_RELEASEINTERFACE:
      case USBDEVFS_SETINTERFACE:
      case USBDEVFS_CLEAR_HALT: return {};
      case USBDEVFS_RESET: device->Disconnected(); return {};
      case USBDEVFS_GETDRIVER:
      case USBDEVFS_IOCTL: return {-1, ENODATA};
      case USBDEVFS_CONTROL: return Control(arg);
      case USBDEVFS_SUBMITURB: return Submit(client, arg);
      case USBDEVFS_DISCARDURB:
        return urbs.Discard(arg, pendingIn) || urbs.Discard(arg, pendingInterrupt) ? Answer{} : Answer{-1, EINVAL};
      default: return {-1, ENOTTY};
    }
  }

  Answer Control(UMockdevIoctlData* arg) {
    usbdevfs_ctrltransfer setup{};
    std::memcpy(&setup, arg->data, std::min(sizeof setup, size_t(arg->data_len)));
    std::vector<uint8_t> bytes(setup.wLength);
    UMockdevIoctlData* buffer = nullptr;
    if (setup.wLength) {
      GError* error = nullptr;
      buffer = umockdev_ioctl_data_resolve(arg, offsetof(usbdevfs_ctrltransfer, data), setup.wLength, &error);
      if (!buffer) {
        g_clear_error(&error);
        return {-1, EFAULT};
      }
      if (!(setup.bRequestType & 0x80)) std::memcpy(bytes.data(), buffer->data, setup.wLength);
    }
    const int result = device->Control(setup.bRequestType, setup.bRequest, setup.wValue, setup.wIndex, bytes);
    if (result < 0) return {-1, EPIPE};
    if ((setup.bRequestType & 0x80) && buffer) std::memcpy(buffer->data, bytes.data(), size_t(result));
    Match();
    return {result, 0};
  }

  Answer Submit(const void* client, UMockdevIoctlData* arg) {
    Urb urb;
    if (const int error = urbs.Resolve(client, arg, urb); error != 0) return {-1, error};
    ++submitted;
    if (urb.type == USBDEVFS_URB_TYPE_CONTROL) {
      // The setup packet, then the data stage, in the one buffer.
      if (urb.length < 8) {
        UsbfsUrbs::Release(urb);
        return {-1, EINVAL};
      }
      uint8_t* setup = urb.buffer->data;
      const uint16_t value = uint16_t(setup[2] | setup[3] << 8), index = uint16_t(setup[4] | setup[5] << 8);
      const uint16_t length = uint16_t(std::min<size_t>(size_t(setup[6] | setup[7] << 8), urb.length - 8));
      std::vector<uint8_t> bytes(setup + 8, setup + 8 + length);
      const int result = device->Control(setup[0], setup[1], value, index, bytes);
      if (result > 0 && (setup[0] & 0x80)) std::memcpy(setup + 8, bytes.data(), size_t(result));
      urbs.Finish(urb, result < 0 ? -EPIPE : 0, result < 0 ? 0 : size_t(result));
      Match();
      return {};
    }
    if (urb.endpoint == kMtpBulkOut) {
      device->BulkOut(urb.buffer ? urb.buffer->data : nullptr, urb.length);
      // A write of whole packets asked to end with a zero-length packet.
      if ((urb.flags & USBDEVFS_URB_ZERO_PACKET) && urb.length && urb.length % kMtpPacket == 0)
        device->BulkOut(nullptr, 0);
      if (device->TakeUnplugRequest()) {
        urbs.Finish(urb, -ENODEV, 0);
        GoneLocked();
        return {};
      }
      urbs.Finish(urb, 0, urb.length);
    } else if (urb.endpoint == kMtpBulkIn) {
      pendingIn.push_back(urb);
    } else if (urb.endpoint == kMtpInterruptIn) {
      pendingInterrupt.push_back(urb);
    } else {
      UsbfsUrbs::Release(urb);
      return {-1, EINVAL};
    }
    Match();
    return {};
  }

  void Match() {
    while (!pendingIn.empty()) {
      Urb& urb = pendingIn.front();
      int status = 0;
      std::optional<std::vector<uint8_t>> bytes = device->BulkIn(urb.length, &status);
      if (!bytes) break;
      const size_t actual = status == 0 ? std::min(bytes->size(), urb.length) : 0;
      if (actual) std::memcpy(urb.buffer->data, bytes->data(), actual);
      urbs.Finish(urb, status == 0 ? 0 : -EOVERFLOW, actual);
      pendingIn.pop_front();
    }
  }

  void GoneLocked() {
    gone = true;
    urbs.FinishAll(pendingIn, -ENODEV);
    urbs.FinishAll(pendingInterrupt, -ENODEV);
    device->Disconnected();
  }

  ~State() {
    for (auto* queue : {&pendingIn, &pendingInterrupt})
      for (Urb& urb : *queue) UsbfsUrbs::Release(urb);
  }
};

namespace {
gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  auto* state = static_cast<SimMtpUsbfs::State*>(data);
  const Answer answer =
      state->Ioctl(client, umockdev_ioctl_client_get_request(client), umockdev_ioctl_client_get_arg(client));
  umockdev_ioctl_client_complete(client, answer.result, answer.error);
  return TRUE;
}
}  // namespace

bool SimMtpUsbfs::UnderWrapper() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload && std::strstr(preload, "libumockdev-preload");
}

SimMtpUsbfs::SimMtpUsbfs(std::shared_ptr<SimMtpDevice> device) : mState(std::make_unique<State>()) {
  mState->device = std::move(device);
  if (!UnderWrapper()) return;
  State& s = *mState;
  const SimMtpDeviceData& data = s.device->Data();
  char vendor[8], product[8], ids[16];
  std::snprintf(vendor, sizeof vendor, "%04x", data.vendorId);
  std::snprintf(product, sizeof product, "%04x", data.productId);
  std::snprintf(ids, sizeof ids, "%x/%x/100", data.vendorId, data.productId);
  s.testbed = umockdev_testbed_new();
  gchar* hub = umockdev_testbed_add_device(s.testbed, "usb", "usb1", nullptr, "busnum", "1", "devnum", "1", "idVendor",
                                           "1d6b", "idProduct", "0002", nullptr, "DEVTYPE", "usb_device", "BUSNUM",
                                           "001", "DEVNUM", "001", nullptr);
  s.sysfs = umockdev_testbed_add_device(
      s.testbed, "usb", "1-4", hub, "busnum", "1", "devnum", "5", "idVendor", vendor, "idProduct", product, "bcdDevice",
      "0100", "bConfigurationValue", "1", "speed", "480", "devpath", "4", "serial", data.serial.c_str(), "product",
      data.model.c_str(), "manufacturer", data.manufacturer.c_str(), "dev", "189:4", nullptr, "DEVNAME",
      "/dev/bus/usb/001/005", "DEVTYPE", "usb_device", "BUSNUM", "001", "DEVNUM", "005", "PRODUCT", ids,
      "ID_SERIAL_SHORT", data.serial.c_str(), nullptr);
  g_free(hub);
  std::vector<uint8_t> bytes = SimMtpBackend::DescriptorBytes(data);
  umockdev_testbed_set_attribute_binary(s.testbed, s.sysfs, "descriptors", bytes.data(), int(bytes.size()));
  gchar* root = umockdev_testbed_get_root_dir(s.testbed);
  const std::string node = std::string(root) + "/dev/bus/usb/001";
  g_free(root);
  g_mkdir_with_parents(node.c_str(), 0755);
  g_file_set_contents((node + "/005").c_str(), "", 0, nullptr);
  // The handler answers on a main loop of its own: the calling threads wait inside libusb.
  s.node = std::make_unique<UmockdevNodeHandler>(s.testbed, "/dev/bus/usb/001/005", onIoctl, &s);
}

SimMtpUsbfs::~SimMtpUsbfs() {
  State& s = *mState;
  s.node.reset();
  g_free(s.sysfs);
  if (s.testbed) g_object_unref(s.testbed);
}

bool SimMtpUsbfs::Active() const { return mState->node && mState->node->Attached(); }

void SimMtpUsbfs::Unplug() {
  {
    std::lock_guard lock(mState->mutex);
    mState->GoneLocked();
  }
  if (mState->testbed && mState->sysfs) {
    umockdev_testbed_uevent(mState->testbed, mState->sysfs, "remove");
    umockdev_testbed_remove_device(mState->testbed, mState->sysfs);
  }
}

size_t SimMtpUsbfs::Submitted() const {
  std::lock_guard lock(mState->mutex);
  return mState->submitted;
}

}  // namespace usbsim
