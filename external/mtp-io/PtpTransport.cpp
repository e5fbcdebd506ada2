#include "mtp-io/PtpTransport.h"

#include "mtp-io/PtpCodes.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>

namespace ptp {

struct UsbPtpTransport::Pending {
  bool done = false;
  int result = 0;
  std::vector<uint8_t> data;  // what a read brought
  int length = 0;             // bytes moved
  size_t requested = 0;
};

namespace {

using Clock = std::chrono::steady_clock;

size_t wholePackets(size_t bytes, uint16_t packet) {
  if (packet == 0) return bytes;
  return (bytes + packet - 1) / packet * packet;
}

// The pipes of one interface setting: bulk in, bulk out, interrupt in.
struct Pipes {
  uint8_t bulkIn = 0, bulkOut = 0, interruptIn = 0;
  uint16_t packet = 0;
  bool complete() const { return bulkIn && bulkOut; }
};

Pipes pipesOf(const UsbInterfaceInfo& interface) {
  Pipes pipes;
  for (const UsbEndpointInfo& e : interface.endpoints) {
    if (e.type == UsbTransferType::Bulk && e.In() && !pipes.bulkIn) {
      pipes.bulkIn = e.address;
      pipes.packet = e.maxPacketSize;
    } else if (e.type == UsbTransferType::Bulk && !e.In() && !pipes.bulkOut) {
      pipes.bulkOut = e.address;
    } else if (e.type == UsbTransferType::Interrupt && e.In() && !pipes.interruptIn) {
      pipes.interruptIn = e.address;
    }
  }
  return pipes;
}

}  // namespace

int UsbPtpTransport::Open(UsbBackend& backend, const UsbDeviceRecord& record, std::unique_ptr<UsbPtpTransport>& out,
                          std::string* detail) {
  std::unique_ptr<UsbDeviceIo> io;
  if (const int result = backend.OpenAsync(record, io); result != 0) {
    if (detail) *detail = "the device could not be opened (USB error " + std::to_string(result) + ")";
    return result;
  }
  UsbConfigInfo config;
  if (const int result = io->GetConfigDescriptor(0, config); result != 0) {
    if (detail) *detail = "the configuration descriptor could not be read (USB error " + std::to_string(result) + ")";
    return result;
  }
  // The still-image interface first; a vendor-class interface with the same pipes serves too.
  const UsbInterfaceInfo* chosen = nullptr;
  for (const bool stillImage : {true, false}) {
    for (const UsbInterfaceInfo& interface : config.interfaces) {
      const bool matches = stillImage ? interface.interfaceClass == kStillImageClass : interface.interfaceClass == 0xFF;
      if (matches && interface.alternate == 0 && pipesOf(interface).complete()) {
        chosen = &interface;
        break;
      }
    }
    if (chosen) break;
  }
  if (!chosen) {
    if (detail) *detail = "the device has no PTP interface (bulk in, bulk out and interrupt in)";
    return toInt(UsbError::NotFound);
  }
  const Pipes pipes = pipesOf(*chosen);
  if (const int result = io->ClaimInterface(chosen->number); result != 0) {
    if (detail) {
      *detail = result == toInt(UsbError::Busy) || result == toInt(UsbError::Access)
                    ? "the device is in use by another program"
                    : "the interface could not be claimed (USB error " + std::to_string(result) + ")";
    }
    return result;
  }
  out.reset(new UsbPtpTransport(std::move(io)));
  out->mInterface = chosen->number;
  out->mBulkIn = pipes.bulkIn;
  out->mBulkOut = pipes.bulkOut;
  out->mInterruptIn = pipes.interruptIn;
  out->mPacketSize = pipes.packet ? pipes.packet : 512;
  return 0;
}

UsbPtpTransport::~UsbPtpTransport() {
  if (mIo) mIo->ReleaseInterface(mInterface);
}

int UsbPtpTransport::WaitAll(std::vector<std::shared_ptr<Pending>>& pending, uint8_t endpoint, uint32_t idleTimeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(idleTimeoutMs);
  size_t doneCount = 0;
  for (;;) {
    size_t now = 0;
    for (const auto& p : pending) now += p->done ? 1 : 0;
    if (now == pending.size()) return 0;
    if (now != doneCount) {
      doneCount = now;
      deadline = Clock::now() + std::chrono::milliseconds(idleTimeoutMs);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      mIo->AbortEndpoint(endpoint);
      // The aborted transfers complete (Interrupted) in a later round of events.
      const auto giveUp = Clock::now() + std::chrono::seconds(2);
      while (Clock::now() < giveUp &&
             std::any_of(pending.begin(), pending.end(), [](const auto& p) { return !p->done; })) {
        if (mIo->HandleEvents(50) != 0) break;
      }
      return toInt(UsbError::Timeout);
    }
    const int result = mIo->HandleEvents(uint32_t(std::min<long long>(left, 100)));
    if (result != 0 && std::any_of(pending.begin(), pending.end(), [](const auto& p) { return !p->done; })) {
      // The device can no longer deliver events: what is still out will not complete.
      return result;
    }
  }
}

int UsbPtpTransport::Write(const std::vector<uint8_t>& prefix, uint64_t total, const Fill& fill, uint32_t idleTimeoutMs,
                           const std::function<void(uint64_t)>& progress) {
  uint64_t taken = 0;    // bytes put into transfers so far
  uint64_t written = 0;  // bytes the device took
  std::deque<std::shared_ptr<Pending>> inFlight;
  const auto submit = [&](std::vector<uint8_t> bytes) -> int {
    auto pending = std::make_shared<Pending>();
    pending->requested = bytes.size();
    const int result = mIo->SubmitTransfer(mBulkOut, UsbTransferType::Bulk, std::move(bytes), 0,
                                           [pending](int r, const uint8_t*, int length) {
                                             pending->done = true;
                                             pending->result = r;
                                             pending->length = length;
                                           });
    if (result == 0) inFlight.push_back(pending);
    return result;
  };
  const auto drain = [&]() {
    // Nothing of a failed stream is waited for beyond the endpoint's abort.
    if (inFlight.empty()) return;
    std::vector<std::shared_ptr<Pending>> rest(inFlight.begin(), inFlight.end());
    mIo->AbortEndpoint(mBulkOut);
    const auto giveUp = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < giveUp && std::any_of(rest.begin(), rest.end(), [](const auto& p) { return !p->done; }))
      if (mIo->HandleEvents(50) != 0) break;
    inFlight.clear();
  };
  for (;;) {
    while (inFlight.size() < size_t(kDepth) && taken < total) {
      const size_t size = size_t(std::min<uint64_t>(kChunk, total - taken));
      std::vector<uint8_t> bytes(size);
      size_t filled = 0;
      if (taken < prefix.size()) {
        filled = std::min(size, size_t(prefix.size() - taken));
        std::memcpy(bytes.data(), prefix.data() + taken, filled);
      }
      while (filled < size) {
        const size_t got = fill ? fill(bytes.data() + filled, size - filled) : 0;
        if (got == 0) break;
        filled += got;
      }
      if (filled < size) {
        drain();
        return toInt(UsbError::Io);  // the source ended before its size
      }
      taken += size;
      if (const int result = submit(std::move(bytes)); result != 0) {
        drain();
        return result;
      }
    }
    if (inFlight.empty()) break;
    std::vector<std::shared_ptr<Pending>> front{inFlight.front()};
    if (const int result = WaitAll(front, mBulkOut, idleTimeoutMs); result != 0) {
      inFlight.pop_front();
      drain();
      return result;
    }
    const auto done = inFlight.front();
    inFlight.pop_front();
    if (done->result != 0) {
      drain();
      return done->result;
    }
    written += done->requested;
    if (progress) progress(written > prefix.size() ? written - prefix.size() : 0);
  }
  // A stream of whole packets ends with a zero-length packet.
  if (total % mPacketSize == 0) {
    if (const int result = submit({}); result != 0) return result;
    std::vector<std::shared_ptr<Pending>> last{inFlight.front()};
    inFlight.clear();
    if (const int result = WaitAll(last, mBulkOut, idleTimeoutMs); result != 0) return result;
    if (last.front()->result != 0) return last.front()->result;
  }
  return 0;
}

int UsbPtpTransport::Read(std::vector<uint8_t>& out, size_t capacity, uint32_t idleTimeoutMs) {
  if (!mCarry.empty()) {
    out = std::move(mCarry);
    mCarry.clear();
    return 0;
  }
  auto pending = std::make_shared<Pending>();
  const size_t size = wholePackets(std::max<size_t>(capacity, 1), mPacketSize);
  pending->requested = size;
  const int submitted =
      mIo->SubmitTransfer(mBulkIn, UsbTransferType::Bulk, {}, int(size), [pending](int r, const uint8_t* data, int n) {
        pending->done = true;
        pending->result = r;
        if (data && n > 0) pending->data.assign(data, data + n);
      });
  if (submitted != 0) return submitted;
  std::vector<std::shared_ptr<Pending>> all{pending};
  if (const int result = WaitAll(all, mBulkIn, idleTimeoutMs); result != 0) return result;
  if (pending->result != 0) return pending->result;
  out = std::move(pending->data);
  return 0;
}

int UsbPtpTransport::ReadExactly(uint64_t count, const Sink& sink, uint32_t idleTimeoutMs,
                                 const std::function<void(uint64_t)>& progress) {
  uint64_t received = 0;
  bool sinking = true;
  const auto deliver = [&](const uint8_t* data, size_t n) {
    const size_t keep = size_t(std::min<uint64_t>(n, count - received));
    if (keep && sinking && sink) sinking = sink(data, keep);
    received += keep;
    if (n > keep) mCarry.insert(mCarry.end(), data + keep, data + n);  // the next container's start
    if (progress && keep) progress(received);
  };
  if (!mCarry.empty() && count > 0) {
    std::vector<uint8_t> carried = std::move(mCarry);
    mCarry.clear();
    deliver(carried.data(), carried.size());
  }
  uint64_t requested = received;
  std::deque<std::shared_ptr<Pending>> inFlight;
  int failure = 0;
  while (received < count && failure == 0) {
    while (inFlight.size() < size_t(kDepth) && requested < count) {
      const size_t size = wholePackets(size_t(std::min<uint64_t>(kChunk, count - requested)), mPacketSize);
      auto pending = std::make_shared<Pending>();
      pending->requested = size;
      const int submitted = mIo->SubmitTransfer(mBulkIn, UsbTransferType::Bulk, {}, int(size),
                                                [pending](int r, const uint8_t* data, int n) {
                                                  pending->done = true;
                                                  pending->result = r;
                                                  if (data && n > 0) pending->data.assign(data, data + n);
                                                });
      if (submitted != 0) {
        failure = submitted;
        break;
      }
      requested += size;
      inFlight.push_back(pending);
    }
    if (inFlight.empty()) break;
    std::vector<std::shared_ptr<Pending>> front{inFlight.front()};
    if (const int result = WaitAll(front, mBulkIn, idleTimeoutMs); result != 0) {
      failure = result;
      break;
    }
    const auto done = inFlight.front();
    inFlight.pop_front();
    if (done->result != 0) {
      failure = done->result;
      break;
    }
    deliver(done->data.data(), done->data.size());
    // A short read before the end: the device ended the container early.
    if (done->data.size() < done->requested && received < count) failure = toInt(UsbError::Io);
  }
  if (!inFlight.empty()) {
    std::vector<std::shared_ptr<Pending>> rest(inFlight.begin(), inFlight.end());
    mIo->AbortEndpoint(mBulkIn);
    const auto giveUp = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < giveUp && std::any_of(rest.begin(), rest.end(), [](const auto& p) { return !p->done; }))
      if (mIo->HandleEvents(50) != 0) break;
  }
  if (failure) return failure;
  return sinking ? 0 : toInt(UsbError::Interrupted);
}

void UsbPtpTransport::Unread(std::vector<uint8_t> bytes) {
  if (bytes.empty()) return;
  bytes.insert(bytes.end(), mCarry.begin(), mCarry.end());
  mCarry = std::move(bytes);
}

int UsbPtpTransport::CancelTransaction(uint32_t transaction) {
  uint8_t data[6] = {0x01,
                     0x40,
                     uint8_t(transaction),
                     uint8_t(transaction >> 8),
                     uint8_t(transaction >> 16),
                     uint8_t(transaction >> 24)};
  mCarry.clear();
  const int result = mIo->ControlTransfer(0x21, request::Cancel, 0, mInterface, data, sizeof data, 2000);
  return result < 0 ? result : 0;
}

uint16_t UsbPtpTransport::DeviceStatus() {
  uint8_t data[20] = {};
  const int result = mIo->ControlTransfer(0xA1, request::GetDeviceStatus, 0, mInterface, data, sizeof data, 2000);
  if (result < 4) return 0;
  return uint16_t(data[2] | (data[3] << 8));
}

int UsbPtpTransport::ResetDevice() {
  mCarry.clear();
  const int result = mIo->ControlTransfer(0x21, request::DeviceReset, 0, mInterface, nullptr, 0, 2000);
  return result < 0 ? result : 0;
}

}  // namespace ptp
