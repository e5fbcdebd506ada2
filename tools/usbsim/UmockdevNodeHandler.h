#pragma once
// The ioctls of one device node of a umockdev testbed, answered on a main loop of a thread of
// its own: the threads that use the node wait inside libusb while the answers are made.

#include <thread>
#include <umockdev.h>

namespace usbsim {

class UmockdevNodeHandler {
 public:
  using Handle = gboolean (*)(UMockdevIoctlBase*, UMockdevIoctlClient*, gpointer);

  // Attaches `handle` (called with `data`) to the testbed's node `devicePath` and returns once it
  // is attached or has failed to attach.
  UmockdevNodeHandler(UMockdevTestbed* testbed, const char* devicePath, Handle handle, gpointer data);
  ~UmockdevNodeHandler();
  UmockdevNodeHandler(const UmockdevNodeHandler&) = delete;
  UmockdevNodeHandler& operator=(const UmockdevNodeHandler&) = delete;

  bool Attached() const { return mAttached; }

 private:
  GMainContext* mContext = nullptr;
  GMainLoop* mLoop = nullptr;
  UMockdevIoctlBase* mHandler = nullptr;
  std::thread mThread;
  bool mAttached = false;
};

}  // namespace usbsim
