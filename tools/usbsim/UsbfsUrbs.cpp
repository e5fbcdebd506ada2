#include "UsbfsUrbs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <utility>

namespace usbsim {

namespace {
usbdevfs_urb& fields(const UsbfsUrbs::Urb& urb) { return *reinterpret_cast<usbdevfs_urb*>(urb.data->data); }
}  // namespace

UsbfsUrbs::~UsbfsUrbs() {
  for (Urb& urb : mDone) Release(urb);
  FreeReaped();
}

void UsbfsUrbs::Release(Urb& urb) {
  if (urb.buffer) g_object_unref(urb.buffer);
  if (urb.data) g_object_unref(urb.data);
  urb = {};
}

void UsbfsUrbs::FreeReaped() {
  for (GObject* object : std::exchange(mReaped, {})) g_object_unref(object);
}

int UsbfsUrbs::Resolve(const void* client, UMockdevIoctlData* arg, Urb& urb) {
  GError* error = nullptr;
  urb = {};
  urb.client = client;
  urb.data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), &error);
  if (!urb.data) {
    g_clear_error(&error);
    return EFAULT;
  }
  g_object_ref(urb.data);
  const usbdevfs_urb& submitted = fields(urb);
  urb.type = submitted.type;
  urb.endpoint = submitted.endpoint;
  urb.flags = submitted.flags;
  urb.length = size_t(std::max(submitted.buffer_length, 0));
  if (urb.length) {
    urb.buffer = umockdev_ioctl_data_resolve(urb.data, offsetof(usbdevfs_urb, buffer), urb.length, &error);
    if (!urb.buffer) {
      g_clear_error(&error);
      Release(urb);
      return EFAULT;
    }
    g_object_ref(urb.buffer);
  }
  return 0;
}

void UsbfsUrbs::Finish(Urb urb, int status, size_t actual) {
  urb.status = status;
  urb.actual = status == 0 ? std::min(actual, urb.length) : 0;
  mDone.push_back(urb);
}

int UsbfsUrbs::Reap(const void* client, UMockdevIoctlData* arg, int emptyError) {
  const auto it = std::find_if(mDone.begin(), mDone.end(), [&](const Urb& urb) { return urb.client == client; });
  if (it == mDone.end()) return emptyError;
  Urb urb = *it;
  mDone.erase(it);
  usbdevfs_urb& reaped = fields(urb);
  reaped.status = urb.status;
  reaped.actual_length = int(urb.actual);
  GError* error = nullptr;
  UMockdevIoctlData* pointer = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), &error);
  if (!pointer || !umockdev_ioctl_data_set_ptr(pointer, 0, urb.data)) {
    g_clear_error(&error);
    Release(urb);
    return EFAULT;
  }
  // Freed at the next call, once the completion has carried the URB back to the client.
  if (urb.buffer) mReaped.push_back(G_OBJECT(urb.buffer));
  mReaped.push_back(G_OBJECT(urb.data));
  return 0;
}

bool UsbfsUrbs::Discard(UMockdevIoctlData* arg, std::deque<Urb>& pending) {
  unsigned long address = 0;
  std::memcpy(&address, arg->data, std::min(sizeof address, size_t(arg->data_len)));
  for (auto it = pending.begin(); it != pending.end(); ++it) {
    if (it->data->client_addr != address) continue;
    Finish(*it, -ENOENT, 0);
    pending.erase(it);
    return true;
  }
  return false;
}

void UsbfsUrbs::FinishAll(std::deque<Urb>& pending, int status) {
  for (Urb& urb : pending) Finish(urb, status, 0);
  pending.clear();
}

}  // namespace usbsim
