#include "software/USB/usb_driver/LibusbBackend.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <libudev.h>
#include <libusb.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <string>
#include <thread>

namespace {

int readStringDescriptor(libusb_device_handle* handle, uint8_t index, char* buffer, int length) {
  if (!buffer || length <= 0) return LIBUSB_ERROR_INVALID_PARAM;
  unsigned char languages[130];
  int result = libusb_get_string_descriptor(handle, 0, 0, languages, sizeof languages);
  if (result < 0) return result;
  if (result < 4) return LIBUSB_ERROR_IO;
  const uint16_t language = static_cast<uint16_t>(languages[2] | (languages[3] << 8));
  unsigned char descriptor[255];
  result = libusb_get_string_descriptor(handle, index, language, descriptor, sizeof descriptor);
  if (result < 0) return result;
  const int units = (std::min<int>(result, descriptor[0]) - 2) / 2;
  int written = 0;
  // One byte per UTF-16 unit, its low byte: the stick's table after the serial is bytes, not text.
  for (int i = 0; i < units && written < length - 1; ++i) buffer[written++] = static_cast<char>(descriptor[2 + 2 * i]);
  buffer[written] = 0;
  return written;
}

std::string readString(libusb_device_handle* handle, uint8_t index) {
  if (!index) return {};
  char buffer[256];
  const int count = readStringDescriptor(handle, index, buffer, sizeof buffer);
  return count > 0 ? std::string(buffer, static_cast<size_t>(count)) : std::string();
}

class LibusbDeviceIo : public UsbDeviceIo {
 public:
  LibusbDeviceIo(libusb_context* context, libusb_device_handle* handle) : mContext(context), mHandle(handle) {
    mEventThread = std::thread([this] {
      while (!mStop.load()) {
        timeval tv{0, 200'000};
        libusb_handle_events_timeout_completed(mContext, &tv, nullptr);
      }
    });
  }
  ~LibusbDeviceIo() override {
    CancelTransfers();
    for (int number : mClaimed) libusb_release_interface(mHandle, number);
    mStop = true;
    libusb_interrupt_event_handler(mContext);
    mEventThread.join();
    libusb_close(mHandle);
  }

  int ClaimInterface(int number) override {
    if (number > 31) return LIBUSB_ERROR_INVALID_PARAM;
    if (mClaimed.count(number)) return LIBUSB_ERROR_BUSY;
    const int result = libusb_claim_interface(mHandle, number);
    if (result == 0) mClaimed.insert(number);
    return result;
  }
  int ReleaseInterface(int number) override {
    if (!mClaimed.erase(number)) return 0;
    return libusb_release_interface(mHandle, number);
  }

  int BulkTransfer(uint8_t endpoint, uint8_t* data, int length, int* transferred, uint32_t timeoutMs) override {
    Transfer transfer;
    libusb_transfer* usb = libusb_alloc_transfer(0);
    if (!usb) return LIBUSB_ERROR_NO_MEM;
    libusb_fill_bulk_transfer(usb, mHandle, endpoint, data, length, &LibusbDeviceIo::Done, &transfer, timeoutMs);
    {
      std::lock_guard lock(mMutex);
      if (mClosing) {
        libusb_free_transfer(usb);
        return LIBUSB_ERROR_TIMEOUT;
      }
      const int submitted = libusb_submit_transfer(usb);
      if (submitted != 0) {
        libusb_free_transfer(usb);
        return submitted;
      }
      mPending.insert(usb);
    }
    {
      std::unique_lock lock(transfer.mutex);
      transfer.cond.wait(lock, [&] { return transfer.done; });
    }
    {
      std::lock_guard lock(mMutex);
      mPending.erase(usb);
    }
    if (transferred) *transferred = usb->actual_length;
    const int status = usb->status;
    libusb_free_transfer(usb);
    switch (status) {
      case LIBUSB_TRANSFER_COMPLETED: return 0;
      case LIBUSB_TRANSFER_TIMED_OUT:
      case LIBUSB_TRANSFER_CANCELLED: return LIBUSB_ERROR_TIMEOUT;
      case LIBUSB_TRANSFER_STALL: return LIBUSB_ERROR_PIPE;
      case LIBUSB_TRANSFER_NO_DEVICE: return LIBUSB_ERROR_NO_DEVICE;
      case LIBUSB_TRANSFER_OVERFLOW: return LIBUSB_ERROR_OVERFLOW;
      default: return LIBUSB_ERROR_OTHER;
    }
  }

  int ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                      uint16_t length, uint32_t timeoutMs) override {
    return libusb_control_transfer(mHandle, requestType, request, value, index, data, length, timeoutMs);
  }

  int GetStringDescriptorAscii(uint8_t index, char* buffer, int length) override {
    return readStringDescriptor(mHandle, index, buffer, length);
  }

  void CancelTransfers() override {
    std::lock_guard lock(mMutex);
    mClosing = true;
    for (libusb_transfer* usb : mPending) libusb_cancel_transfer(usb);
  }

 private:
  struct Transfer {
    std::mutex mutex;
    std::condition_variable cond;
    bool done = false;
  };
  static void LIBUSB_CALL Done(libusb_transfer* usb) {
    auto* transfer = static_cast<Transfer*>(usb->user_data);
    std::lock_guard lock(transfer->mutex);
    transfer->done = true;
    transfer->cond.notify_all();
  }

  libusb_context* mContext;
  libusb_device_handle* mHandle;
  std::thread mEventThread;
  std::atomic<bool> mStop{false};
  std::mutex mMutex;
  bool mClosing = false;
  std::set<libusb_transfer*> mPending;
  std::set<int> mClaimed;
};

// Watches udev for the removal of one USB device (by bus and device number).
class UdevRemovalWatch : public UsbRemovalWatch {
 public:
  UdevRemovalWatch(uint32_t locationId, std::function<void()> removed) : mLocation(locationId) {
    mUdev = udev_new();
    if (!mUdev) return;
    mMonitor = udev_monitor_new_from_netlink(mUdev, "udev");
    if (!mMonitor) return;
    udev_monitor_filter_add_match_subsystem_devtype(mMonitor, "usb", "usb_device");
    if (udev_monitor_enable_receiving(mMonitor) != 0) return;
    mThread = std::thread([this, removed = std::move(removed)] { Run(removed); });
  }
  ~UdevRemovalWatch() override {
    mStop = true;
    if (mThread.joinable()) mThread.join();
    if (mMonitor) udev_monitor_unref(mMonitor);
    if (mUdev) udev_unref(mUdev);
  }

 private:
  void Run(const std::function<void()>& removed) {
    const int fd = udev_monitor_get_fd(mMonitor);
    while (!mStop.load()) {
      pollfd pfd{fd, POLLIN, 0};
      if (::poll(&pfd, 1, 200) <= 0) continue;
      udev_device* device = udev_monitor_receive_device(mMonitor);
      if (!device) continue;
      const char* action = udev_device_get_action(device);
      const char* bus = udev_device_get_sysattr_value(device, "busnum");
      const char* dev = udev_device_get_sysattr_value(device, "devnum");
      const char* busEnv = udev_device_get_property_value(device, "BUSNUM");
      const char* devEnv = udev_device_get_property_value(device, "DEVNUM");
      if (!bus) bus = busEnv;
      if (!dev) dev = devEnv;
      const bool match = action && std::strcmp(action, "remove") == 0 && bus && dev &&
                         ((std::strtoul(bus, nullptr, 10) << 24) | std::strtoul(dev, nullptr, 10)) == mLocation;
      udev_device_unref(device);
      if (match) {
        removed();
        return;
      }
    }
  }
  uint32_t mLocation;
  udev* mUdev = nullptr;
  udev_monitor* mMonitor = nullptr;
  std::thread mThread;
  std::atomic<bool> mStop{false};
};

std::string sysattr(udev_device* device, const char* name) {
  const char* value = udev_device_get_sysattr_value(device, name);
  return value ? value : "";
}

}  // namespace

std::shared_ptr<LibusbBackend> LibusbBackend::Create() {
  libusb_context* context = nullptr;
  if (libusb_init(&context) != 0) return nullptr;
  return std::shared_ptr<LibusbBackend>(new LibusbBackend(context));
}

LibusbBackend::~LibusbBackend() { libusb_exit(mContext); }

std::vector<UsbDeviceRecord> LibusbBackend::ListDevices() {
  std::vector<UsbDeviceRecord> records;
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(mContext, &list);
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(list[i], &descriptor) != 0 || descriptor.idVendor != kAntVendorId) continue;
    UsbDeviceRecord record;
    record.busNumber = libusb_get_bus_number(list[i]);
    record.address = libusb_get_device_address(list[i]);
    record.key = std::to_string(record.busNumber) + "-" + std::to_string(record.address);
    record.vendorId = descriptor.idVendor;
    record.productId = descriptor.idProduct;
    record.serialIndex = descriptor.iSerialNumber;
    record.locationId = (uint32_t{record.busNumber} << 24) | record.address;
    libusb_device_handle* handle = nullptr;
    if (libusb_open(list[i], &handle) == 0) {
      record.product = readString(handle, descriptor.iProduct);
      record.serial = readString(handle, descriptor.iSerialNumber);
      // A stick the kernel serves (cp210x) is used as its serial port; no driver is detached.
      record.kernelDriverActive = libusb_kernel_driver_active(handle, 0) == 1;
      libusb_close(handle);
    }
    records.push_back(std::move(record));
  }
  if (list) libusb_free_device_list(list, 1);
  return records;
}

int LibusbBackend::Open(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) {
  if (device.vendorId != kAntVendorId) return LIBUSB_ERROR_OTHER;
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(mContext, &list);
  int result = LIBUSB_ERROR_NO_DEVICE;
  for (ssize_t i = 0; i < count; ++i) {
    if (libusb_get_bus_number(list[i]) != device.busNumber || libusb_get_device_address(list[i]) != device.address)
      continue;
    libusb_device_handle* handle = nullptr;
    result = libusb_open(list[i], &handle);
    if (result == 0) io = std::make_unique<LibusbDeviceIo>(mContext, handle);
    break;
  }
  if (list) libusb_free_device_list(list, 1);
  return result;
}

int LibusbBackend::ResetDevice(const UsbDeviceRecord& device) {
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(mContext, &list);
  int result = LIBUSB_ERROR_NO_DEVICE;
  for (ssize_t i = 0; i < count; ++i) {
    if (libusb_get_bus_number(list[i]) != device.busNumber || libusb_get_device_address(list[i]) != device.address)
      continue;
    libusb_device_handle* handle = nullptr;
    result = libusb_open(list[i], &handle);
    if (result == 0) {
      result = libusb_reset_device(handle);
      libusb_close(handle);
    }
    break;
  }
  if (list) libusb_free_device_list(list, 1);
  return result;
}

std::vector<SerialPortRecord> LibusbBackend::ListSerialPorts() {
  std::vector<SerialPortRecord> ports;
  udev* context = udev_new();
  if (!context) return ports;
  udev_enumerate* enumerate = udev_enumerate_new(context);
  udev_enumerate_add_match_subsystem(enumerate, "tty");
  udev_enumerate_scan_devices(enumerate);
  udev_list_entry* entry;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
    udev_device* tty = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
    if (!tty) continue;
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device");
    const char* node = udev_device_get_devnode(tty);
    if (usb && node) {
      SerialPortRecord port;
      port.vendorId = static_cast<uint16_t>(std::strtoul(sysattr(usb, "idVendor").c_str(), nullptr, 16));
      port.productId = static_cast<uint16_t>(std::strtoul(sysattr(usb, "idProduct").c_str(), nullptr, 16));
      if (port.vendorId == kAntVendorId) {
        port.devnode = node;
        port.product = sysattr(usb, "product");
        port.serial = sysattr(usb, "serial");
        port.locationId = static_cast<uint32_t>((std::strtoul(sysattr(usb, "busnum").c_str(), nullptr, 10) << 24) |
                                                std::strtoul(sysattr(usb, "devnum").c_str(), nullptr, 10));
        ports.push_back(std::move(port));
      }
    }
    udev_device_unref(tty);
  }
  udev_enumerate_unref(enumerate);
  udev_unref(context);
  return ports;
}

std::unique_ptr<UsbRemovalWatch> LibusbBackend::WatchRemoval(const SerialPortRecord& port,
                                                             std::function<void()> removed) {
  return std::make_unique<UdevRemovalWatch>(port.locationId, std::move(removed));
}

std::shared_ptr<UsbBackend> MakeSystemUsbBackend() { return LibusbBackend::Create(); }
