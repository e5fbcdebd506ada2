#pragma once
// The URBs of a usbfs node that umockdev hands to a test's ioctl handler: each submitted URB's
// struct and buffer resolved into the handler's memory, the finished ones reaped by the client
// (libusb handle) that submitted them, discarded ones ended with ENOENT. What a URB does on the
// wire is the handler's business (SimMtpUsbfs, the packet device's wire of the usb-io tests).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <umockdev.h>
#include <vector>

namespace usbsim {

class UsbfsUrbs {
 public:
  struct Urb {
    const void* client = nullptr;         // the libusb handle's file, which reaps it
    UMockdevIoctlData* data = nullptr;    // the client's struct usbdevfs_urb
    UMockdevIoctlData* buffer = nullptr;  // its buffer, when it has one
    uint8_t type = 0;
    uint8_t endpoint = 0;
    unsigned int flags = 0;
    size_t length = 0;
    int status = 0;
    size_t actual = 0;
  };

  UsbfsUrbs() = default;
  ~UsbfsUrbs();
  UsbfsUrbs(const UsbfsUrbs&) = delete;
  UsbfsUrbs& operator=(const UsbfsUrbs&) = delete;

  // At the start of every ioctl: frees what earlier reaps handed back.
  void FreeReaped();
  // The URB of a SUBMITURB; 0, or the errno to answer.
  int Resolve(const void* client, UMockdevIoctlData* arg, Urb& urb);
  // Ends a URB: `status` (0 or a negative errno) and the bytes it moved; the client reaps it.
  void Finish(Urb urb, int status, size_t actual);
  // A REAPURB of the client; 0, or the errno (EAGAIN while nothing of it has ended).
  int Reap(const void* client, UMockdevIoctlData* arg, int emptyError = 11);
  // A DISCARDURB of one of the pending URBs; false when it names none of them.
  bool Discard(UMockdevIoctlData* arg, std::deque<Urb>& pending);
  // Ends every pending URB with `status`.
  void FinishAll(std::deque<Urb>& pending, int status);
  static void Release(Urb& urb);

 private:
  std::deque<Urb> mDone;
  std::vector<GObject*> mReaped;
};

}  // namespace usbsim
