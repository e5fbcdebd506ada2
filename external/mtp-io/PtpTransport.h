#pragma once
// PTP over USB (the still-image class's bulk-only transport) on the shared USB seam: the
// interface with a bulk-out, a bulk-in and an interrupt-in pipe, claimed for the session, and
// the byte streams of containers in both directions.
//
// Writes are streamed: pieces of up to kChunk bytes taken from the caller's source, up to
// kDepth of them in flight, and a stream whose length is a whole number of packets is ended by a
// zero-length packet. Reads follow USB: a read ends at a short packet or when its buffer is full;
// bytes of the next container that a device sends without the zero-length packet it owes are kept
// for the next read. Every wait has an idle time-out: a pipe that moves nothing for that long is
// aborted and the call answers UsbError::Timeout.
//
// Transfers complete inside HandleEvents of the device, on the calling thread: one thread at a
// time uses a transport.

#include "usb-io/UsbBackend.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ptp {

// Fills up to `room` bytes at `out`; answers the count (0 ends the stream early).
using Fill = std::function<size_t(uint8_t* out, size_t room)>;
// Takes received bytes; false stops the read (the rest is drained and dropped).
using Sink = std::function<bool(const uint8_t* data, size_t count)>;

class UsbPtpTransport {
 public:
  static constexpr size_t kChunk = 256 * 1024;
  static constexpr int kDepth = 4;

  // Opens the device, finds its PTP interface (class 6, or a vendor-class interface with the same
  // three pipes) and claims it. 0, or a UsbError value with the reason in `detail`
  // (UsbError::Busy or Access: another program holds the interface).
  static int Open(UsbBackend& backend, const UsbDeviceRecord& record, std::unique_ptr<UsbPtpTransport>& out,
                  std::string* detail);
  ~UsbPtpTransport();

  uint16_t PacketSize() const { return mPacketSize; }
  uint8_t InterfaceNumber() const { return mInterface; }

  // Writes `total` bytes: `prefix` first, then what `fill` gives; `progress` hears the bytes
  // written after the prefix. 0, or a UsbError value (Timeout, NoDevice, Io ...).
  int Write(const std::vector<uint8_t>& prefix, uint64_t total, const Fill& fill, uint32_t idleTimeoutMs,
            const std::function<void(uint64_t)>& progress = {});
  // One read of up to `capacity` bytes (rounded up to whole packets).
  int Read(std::vector<uint8_t>& out, size_t capacity, uint32_t idleTimeoutMs);
  // Reads exactly `count` further bytes of a container into `sink`, several reads in flight;
  // UsbError::Io when the device ends the transfer early (a short packet before the end).
  int ReadExactly(uint64_t count, const Sink& sink, uint32_t idleTimeoutMs,
                  const std::function<void(uint64_t)>& progress = {});

  // Puts bytes back in front of what the next read answers.
  void Unread(std::vector<uint8_t> bytes);

  // The class requests of the interface.
  int CancelTransaction(uint32_t transaction);
  // The device status code (0x2001 OK, 0x2019 busy ...), or 0 when it did not answer.
  uint16_t DeviceStatus();
  int ResetDevice();

 private:
  explicit UsbPtpTransport(std::unique_ptr<UsbDeviceIo> io) : mIo(std::move(io)) {}
  struct Pending;
  // Waits until no transfer of `pending` is out, or the idle time-out; aborts the endpoint then.
  int WaitAll(std::vector<std::shared_ptr<Pending>>& pending, uint8_t endpoint, uint32_t idleTimeoutMs);

  std::unique_ptr<UsbDeviceIo> mIo;
  uint8_t mInterface = 0;
  uint8_t mBulkIn = 0, mBulkOut = 0, mInterruptIn = 0;
  uint16_t mPacketSize = 512;
  // Bytes of a later container received with the last one.
  std::vector<uint8_t> mCarry;
};

}  // namespace ptp
