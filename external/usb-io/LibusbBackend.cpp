#include "usb-io/LibusbBackend.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libudev.h>
#include <libusb.h>
#include <map>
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

int fromTransferStatus(int status) {
  switch (status) {
    case LIBUSB_TRANSFER_COMPLETED: return 0;
    case LIBUSB_TRANSFER_TIMED_OUT: return LIBUSB_ERROR_TIMEOUT;
    case LIBUSB_TRANSFER_CANCELLED: return LIBUSB_ERROR_INTERRUPTED;
    case LIBUSB_TRANSFER_STALL: return LIBUSB_ERROR_PIPE;
    case LIBUSB_TRANSFER_NO_DEVICE: return LIBUSB_ERROR_NO_DEVICE;
    case LIBUSB_TRANSFER_OVERFLOW: return LIBUSB_ERROR_OVERFLOW;
    default: return LIBUSB_ERROR_OTHER;
  }
}

class LibusbDeviceIo : public UsbDeviceIo {
 public:
  // With an event thread for the blocking transfers, or without one: then the caller's
  // HandleEvents (and each blocking transfer's own wait) handles the events.
  // `ownsContext`: the context is the device's own, ended with it.
  LibusbDeviceIo(libusb_context* context, libusb_device_handle* handle, bool eventThread, bool ownsContext = false)
      : mContext(context), mHandle(handle), mOwnsContext(ownsContext) {
    if (!eventThread) return;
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
    if (mEventThread.joinable()) {
      mStop = true;
      libusb_interrupt_event_handler(mContext);
      mEventThread.join();
    }
    // Asynchronous transfers still out are cancelled and reaped here; their callers are not told.
    {
      std::lock_guard lock(mMutex);
      for (auto& [usb, async] : mAsync) {
        async->dropped = true;
        libusb_cancel_transfer(usb);
      }
    }
    for (int round = 0; round < 50 && pendingAsync(); ++round) {
      timeval tv{0, 20'000};
      libusb_handle_events_timeout_completed(mContext, &tv, nullptr);
    }
    libusb_close(mHandle);
    if (mOwnsContext) libusb_exit(mContext);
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
    return Blocking(LIBUSB_TRANSFER_TYPE_BULK, endpoint, data, length, transferred, timeoutMs);
  }
  int InterruptTransfer(uint8_t endpoint, uint8_t* data, int length, int* transferred, uint32_t timeoutMs) override {
    return Blocking(LIBUSB_TRANSFER_TYPE_INTERRUPT, endpoint, data, length, transferred, timeoutMs);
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

  int GetConfigDescriptor(uint8_t index, UsbConfigInfo& out) override {
    libusb_config_descriptor* config = nullptr;
    const int result = libusb_get_config_descriptor(libusb_get_device(mHandle), index, &config);
    if (result != 0) return result;
    out = UsbConfigInfo{};
    out.value = config->bConfigurationValue;
    for (int i = 0; i < config->bNumInterfaces; ++i) {
      const libusb_interface& interface = config->interface[i];
      for (int a = 0; a < interface.num_altsetting; ++a) {
        const libusb_interface_descriptor& setting = interface.altsetting[a];
        UsbInterfaceInfo info;
        info.number = setting.bInterfaceNumber;
        info.alternate = setting.bAlternateSetting;
        info.interfaceClass = setting.bInterfaceClass;
        info.subClass = setting.bInterfaceSubClass;
        info.protocol = setting.bInterfaceProtocol;
        for (int e = 0; e < setting.bNumEndpoints; ++e) {
          const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
          info.endpoints.push_back({endpoint.bEndpointAddress, UsbTransferType(endpoint.bmAttributes & 3),
                                    uint16_t(endpoint.wMaxPacketSize & 0x7FF)});
        }
        out.interfaces.push_back(std::move(info));
      }
    }
    libusb_free_config_descriptor(config);
    return 0;
  }

  int SetConfiguration(int value) override { return libusb_set_configuration(mHandle, value); }

  int SubmitTransfer(uint8_t endpoint, UsbTransferType type, std::vector<uint8_t> data, int length,
                     UsbTransferDone done) override {
    if (type != UsbTransferType::Bulk && type != UsbTransferType::Interrupt) return LIBUSB_ERROR_INVALID_PARAM;
    const bool in = endpoint & 0x80;
    auto async = std::make_unique<Async>();
    async->endpoint = endpoint;
    async->in = in;
    async->done = std::move(done);
    async->buffer = in ? std::vector<uint8_t>(size_t(std::max(length, 0))) : std::move(data);
    libusb_transfer* usb = libusb_alloc_transfer(0);
    if (!usb) return LIBUSB_ERROR_NO_MEM;
    unsigned char* bytes = async->buffer.empty() ? nullptr : async->buffer.data();
    const int size = int(async->buffer.size());
    if (type == UsbTransferType::Bulk)
      libusb_fill_bulk_transfer(usb, mHandle, endpoint, bytes, size, &LibusbDeviceIo::AsyncDone, this, 0);
    else libusb_fill_interrupt_transfer(usb, mHandle, endpoint, bytes, size, &LibusbDeviceIo::AsyncDone, this, 0);
    std::lock_guard lock(mMutex);
    const int submitted = libusb_submit_transfer(usb);
    if (submitted != 0) {
      libusb_free_transfer(usb);
      return submitted;
    }
    mAsync[usb] = std::move(async);
    return 0;
  }

  void AbortEndpoint(uint8_t endpoint) override {
    std::lock_guard lock(mMutex);
    for (auto& [usb, async] : mAsync)
      if (async->endpoint == endpoint) libusb_cancel_transfer(usb);
  }

  int HandleEvents(uint32_t timeoutMs) override {
    timeval tv{time_t(timeoutMs / 1000), suseconds_t((timeoutMs % 1000) * 1000)};
    return libusb_handle_events_timeout_completed(mContext, &tv, nullptr);
  }

 private:
  struct Transfer {
    std::mutex mutex;
    std::condition_variable cond;
    bool done = false;
    int completed = 0;  // for the caller's own event loop
  };
  struct Async {
    uint8_t endpoint = 0;
    bool in = false;
    bool dropped = false;
    UsbTransferDone done;
    std::vector<uint8_t> buffer;
  };

  int Blocking(uint8_t type, uint8_t endpoint, uint8_t* data, int length, int* transferred, uint32_t timeoutMs) {
    Transfer transfer;
    libusb_transfer* usb = libusb_alloc_transfer(0);
    if (!usb) return LIBUSB_ERROR_NO_MEM;
    if (type == LIBUSB_TRANSFER_TYPE_INTERRUPT)
      libusb_fill_interrupt_transfer(usb, mHandle, endpoint, data, length, &LibusbDeviceIo::Done, &transfer, timeoutMs);
    else libusb_fill_bulk_transfer(usb, mHandle, endpoint, data, length, &LibusbDeviceIo::Done, &transfer, timeoutMs);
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
    if (mEventThread.joinable()) {
      std::unique_lock lock(transfer.mutex);
      transfer.cond.wait(lock, [&] { return transfer.done; });
    } else {
      while (!transfer.completed) libusb_handle_events_completed(mContext, &transfer.completed);
    }
    {
      std::lock_guard lock(mMutex);
      mPending.erase(usb);
    }
    if (transferred) *transferred = usb->actual_length;
    const int status = usb->status;
    libusb_free_transfer(usb);
    // A blocking transfer that was cancelled reads as a time-out, as it always has.
    return status == LIBUSB_TRANSFER_CANCELLED ? LIBUSB_ERROR_TIMEOUT : fromTransferStatus(status);
  }

  static void LIBUSB_CALL Done(libusb_transfer* usb) {
    auto* transfer = static_cast<Transfer*>(usb->user_data);
    std::lock_guard lock(transfer->mutex);
    transfer->done = true;
    transfer->completed = 1;
    transfer->cond.notify_all();
  }

  static void LIBUSB_CALL AsyncDone(libusb_transfer* usb) {
    auto* self = static_cast<LibusbDeviceIo*>(usb->user_data);
    std::unique_ptr<Async> async;
    {
      std::lock_guard lock(self->mMutex);
      auto it = self->mAsync.find(usb);
      if (it != self->mAsync.end()) {
        async = std::move(it->second);
        self->mAsync.erase(it);
      }
    }
    const int result = fromTransferStatus(usb->status);
    const int actual = usb->actual_length;
    libusb_free_transfer(usb);
    if (!async || async->dropped || !async->done) return;
    async->done(result, async->in ? async->buffer.data() : nullptr, actual);
  }

  bool pendingAsync() {
    std::lock_guard lock(mMutex);
    return !mAsync.empty();
  }

  libusb_context* mContext;
  libusb_device_handle* mHandle;
  bool mOwnsContext;
  std::thread mEventThread;
  std::atomic<bool> mStop{false};
  std::mutex mMutex;
  bool mClosing = false;
  std::set<libusb_transfer*> mPending;
  std::map<libusb_transfer*, std::unique_ptr<Async>> mAsync;
  std::set<int> mClaimed;
};

// Attach and detach events of the vendor's USB devices from a udev monitor.
class UdevHotplugMonitor : public UsbHotplugMonitor {
 public:
  UdevHotplugMonitor(udev* context, udev_monitor* monitor, uint16_t vendorId)
      : mUdev(context), mMonitor(monitor), mVendorId(vendorId) {}
  ~UdevHotplugMonitor() override {
    udev_monitor_unref(mMonitor);
    udev_unref(mUdev);
  }
  int Fd() const override { return udev_monitor_get_fd(mMonitor); }
  std::vector<UsbHotplugEvent> Receive() override {
    std::vector<UsbHotplugEvent> events;
    while (udev_device* device = udev_monitor_receive_device(mMonitor)) {
      const char* action = udev_device_get_action(device);
      const bool add = action && std::strcmp(action, "add") == 0;
      const bool remove = action && std::strcmp(action, "remove") == 0;
      // PRODUCT is "vendor/product/release" in hexadecimal, present in both events.
      const char* product = udev_device_get_property_value(device, "PRODUCT");
      UsbHotplugEvent event;
      event.attached = add;
      if (product) {
        char* end = nullptr;
        event.device.vendorId = uint16_t(std::strtoul(product, &end, 16));
        if (end && *end == '/') event.device.productId = uint16_t(std::strtoul(end + 1, &end, 16));
        if (end && *end == '/') event.device.release = uint16_t(std::strtoul(end + 1, &end, 16));
      }
      const char* bus = udev_device_get_property_value(device, "BUSNUM");
      const char* dev = udev_device_get_property_value(device, "DEVNUM");
      event.device.busNumber = uint8_t(bus ? std::strtoul(bus, nullptr, 10) : 0);
      event.device.address = uint8_t(dev ? std::strtoul(dev, nullptr, 10) : 0);
      event.device.locationId = (uint32_t{event.device.busNumber} << 24) | event.device.address;
      event.device.key = std::to_string(event.device.busNumber) + "-" + std::to_string(event.device.address);
      if (const char* name = udev_device_get_sysname(device)) event.device.portPath = name;
      udev_device_unref(device);
      if ((add || remove) && event.device.vendorId == mVendorId) events.push_back(std::move(event));
    }
    return events;
  }

 private:
  udev* mUdev;
  udev_monitor* mMonitor;
  uint16_t mVendorId;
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

std::shared_ptr<LibusbBackend> LibusbBackend::Create(uint16_t vendorId) {
  libusb_context* context = nullptr;
  if (libusb_init(&context) != 0) return nullptr;
  return std::shared_ptr<LibusbBackend>(new LibusbBackend(context, vendorId));
}

LibusbBackend::~LibusbBackend() { libusb_exit(mContext); }

namespace {

// The serial numbers udev knows of the USB devices, by bus and device number: read without
// opening a device, so a device another program holds (or that the user may not open) still
// tells its serial.
std::map<uint32_t, std::string> udevSerials() {
  std::map<uint32_t, std::string> serials;
  udev* context = udev_new();
  if (!context) return serials;
  udev_enumerate* enumerate = udev_enumerate_new(context);
  udev_enumerate_add_match_subsystem(enumerate, "usb");
  udev_enumerate_add_match_property(enumerate, "DEVTYPE", "usb_device");
  udev_enumerate_scan_devices(enumerate);
  udev_list_entry* entry;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
    udev_device* device = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
    if (!device) continue;
    const std::string serial = sysattr(device, "serial");
    const std::string bus = sysattr(device, "busnum"), dev = sysattr(device, "devnum");
    if (!serial.empty() && !bus.empty() && !dev.empty())
      serials[uint32_t(std::strtoul(bus.c_str(), nullptr, 10) << 24) |
              uint32_t(std::strtoul(dev.c_str(), nullptr, 10))] = serial;
    udev_device_unref(device);
  }
  udev_enumerate_unref(enumerate);
  udev_unref(context);
  return serials;
}

}  // namespace

std::vector<UsbDeviceRecord> LibusbBackend::ListDevices() {
  std::vector<UsbDeviceRecord> records;
  // The ANT stick keeps the raw bytes of its serial descriptor (its table after the serial is not
  // text); the maker's devices take the serial udev knows.
  const std::map<uint32_t, std::string> serials =
      mVendorId == kAntVendorId ? std::map<uint32_t, std::string>() : udevSerials();
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(mContext, &list);
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(list[i], &descriptor) != 0 || descriptor.idVendor != mVendorId) continue;
    UsbDeviceRecord record;
    record.busNumber = libusb_get_bus_number(list[i]);
    record.address = libusb_get_device_address(list[i]);
    record.key = std::to_string(record.busNumber) + "-" + std::to_string(record.address);
    record.vendorId = descriptor.idVendor;
    record.productId = descriptor.idProduct;
    record.release = descriptor.bcdDevice;
    record.serialIndex = descriptor.iSerialNumber;
    record.locationId = (uint32_t{record.busNumber} << 24) | record.address;
    uint8_t ports[8];
    const int depth = libusb_get_port_numbers(list[i], ports, sizeof ports);
    record.portPath = MakePortPath(record.busNumber, ports, depth);
    if (const auto known = serials.find(record.locationId); known != serials.end()) record.serial = known->second;
    libusb_device_handle* handle = nullptr;
    if (libusb_open(list[i], &handle) == 0) {
      record.product = readString(handle, descriptor.iProduct);
      if (record.serial.empty()) record.serial = readString(handle, descriptor.iSerialNumber);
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
  return open(device, io, true);
}

int LibusbBackend::OpenAsync(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) {
  return open(device, io, false);
}

int LibusbBackend::open(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io, bool eventThread) {
  if (device.vendorId != mVendorId) return LIBUSB_ERROR_OTHER;
  // A device driven by its caller's HandleEvents gets a context of its own (see the header).
  libusb_context* context = mContext;
  if (!eventThread) {
    if (const int result = libusb_init(&context); result != 0) return result;
  }
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(context, &list);
  int result = LIBUSB_ERROR_NO_DEVICE;
  for (ssize_t i = 0; i < count; ++i) {
    if (libusb_get_bus_number(list[i]) != device.busNumber || libusb_get_device_address(list[i]) != device.address)
      continue;
    libusb_device_handle* handle = nullptr;
    result = libusb_open(list[i], &handle);
    if (result == 0) io = std::make_unique<LibusbDeviceIo>(context, handle, eventThread, context != mContext);
    break;
  }
  if (list) libusb_free_device_list(list, 1);
  if (result != 0 && context != mContext) libusb_exit(context);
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
  // The USB devices of the vendor first, then the serial ports below each: a computer has few
  // of those and many terminals (every virtual console is one), which need not be read at all.
  char vendor[8];
  std::snprintf(vendor, sizeof vendor, "%04x", unsigned{mVendorId});
  udev_enumerate* devices = udev_enumerate_new(context);
  udev_enumerate_add_match_subsystem(devices, "usb");
  udev_enumerate_add_match_property(devices, "DEVTYPE", "usb_device");
  udev_enumerate_add_match_sysattr(devices, "idVendor", vendor);
  udev_enumerate_scan_devices(devices);
  udev_list_entry* entry;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(devices)) {
    udev_device* usb = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
    if (!usb) continue;
    udev_enumerate* ttys = udev_enumerate_new(context);
    udev_enumerate_add_match_parent(ttys, usb);
    udev_enumerate_add_match_subsystem(ttys, "tty");
    udev_enumerate_scan_devices(ttys);
    udev_list_entry* ttyEntry;
    udev_list_entry_foreach(ttyEntry, udev_enumerate_get_list_entry(ttys)) {
      udev_device* tty = udev_device_new_from_syspath(context, udev_list_entry_get_name(ttyEntry));
      if (!tty) continue;
      // The port belongs to the USB device nearest above it (not to a hub of the same vendor).
      udev_device* owner = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device");
      const char* node = udev_device_get_devnode(tty);
      if (owner && node && std::strcmp(udev_device_get_syspath(owner), udev_device_get_syspath(usb)) == 0) {
        SerialPortRecord port;
        port.vendorId = static_cast<uint16_t>(std::strtoul(sysattr(usb, "idVendor").c_str(), nullptr, 16));
        port.productId = static_cast<uint16_t>(std::strtoul(sysattr(usb, "idProduct").c_str(), nullptr, 16));
        port.devnode = node;
        port.product = sysattr(usb, "product");
        port.serial = sysattr(usb, "serial");
        port.locationId = static_cast<uint32_t>((std::strtoul(sysattr(usb, "busnum").c_str(), nullptr, 10) << 24) |
                                                std::strtoul(sysattr(usb, "devnum").c_str(), nullptr, 10));
        ports.push_back(std::move(port));
      }
      udev_device_unref(tty);
    }
    udev_enumerate_unref(ttys);
    udev_device_unref(usb);
  }
  udev_enumerate_unref(devices);
  udev_unref(context);
  return ports;
}

std::unique_ptr<UsbRemovalWatch> LibusbBackend::WatchRemoval(const SerialPortRecord& port,
                                                             std::function<void()> removed) {
  return std::make_unique<UdevRemovalWatch>(port.locationId, std::move(removed));
}

std::unique_ptr<UsbHotplugMonitor> LibusbBackend::MonitorHotplug() {
  udev* context = udev_new();
  if (!context) return nullptr;
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
  if (!monitor) {
    udev_unref(context);
    return nullptr;
  }
  udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device");
  if (udev_monitor_enable_receiving(monitor) < 0) {
    udev_monitor_unref(monitor);
    udev_unref(context);
    return nullptr;
  }
  return std::make_unique<UdevHotplugMonitor>(context, monitor, mVendorId);
}

std::shared_ptr<UsbBackend> MakeSystemUsbBackend() { return LibusbBackend::Create(); }
