#pragma once
// One PTP session with a device: transactions of a command, an optional data phase in either
// direction and the response, numbered from 1 after OpenSession (transaction 0). Every call
// answers a Result: the transport's failure (the session is then broken: the device left, a pipe
// stalled or stayed silent past its time-out) or the device's response code and parameters.
//
// Time-outs are idle time-outs per operation: a small operation waits kShortTimeoutMs for each
// step, an object's transfer or deletion kLongTimeoutMs (a device may commit a large file before
// it answers); tests shorten both.

#include "mtp-io/PtpData.h"
#include "mtp-io/PtpTransport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ptp {

struct Timeouts {
  uint32_t shortMs = 5000;
  uint32_t longMs = 30000;
};

struct Result {
  int transport = 0;  // 0, or the UsbError value of a failed transfer
  uint16_t code = 0;  // the response code when transport is 0
  std::vector<uint32_t> parameters;
  std::string detail;  // what went wrong, for the error texts

  bool ok() const { return transport == 0 && code == rc::OK; }
  // "PTP: InvalidObjectHandle (0x2009)" or "USB: ..." with the detail.
  std::string text() const;
};

// A data phase from the computer: `size` bytes taken from `fill`.
struct DataOut {
  uint64_t size = 0;
  Fill fill;
  std::function<void(uint64_t sent)> progress;
  static DataOut Bytes(const std::vector<uint8_t>& bytes);
};

// A data phase from the device: its bytes go to `sink`; `expected` hears the payload's length
// once the header has come.
struct DataIn {
  Sink sink;
  std::function<void(uint64_t received, uint64_t total)> progress;
  // Into a byte array (grows while bytes come).
  static DataIn Into(std::vector<uint8_t>& bytes);
};

class PtpSession {
 public:
  explicit PtpSession(std::unique_ptr<UsbPtpTransport> transport, Timeouts timeouts = {});
  ~PtpSession();

  // OpenSession with id 1 (a session the device still has open is closed and opened again),
  // then GetDeviceInfo.
  Result Open();
  // CloseSession; the transport stays.
  void Close();
  bool IsOpen() const { return mOpen; }
  // False once a transport failure broke the session.
  bool Usable() const { return mUsable; }
  const DeviceInfo& Info() const { return mInfo; }
  const Timeouts& timeouts() const { return mTimeouts; }
  void SetTimeouts(Timeouts timeouts) { mTimeouts = timeouts; }

  // One transaction. `longOperation`: the long idle time-out.
  Result Transact(uint16_t code, const std::vector<uint32_t>& parameters, DataOut* out = nullptr, DataIn* in = nullptr,
                  bool longOperation = false);

  // Typed forms of the common operations.
  Result GetStorageIDs(std::vector<uint32_t>& ids);
  Result GetStorageInfo(uint32_t storage, StorageInfo& info);
  Result GetObjectHandles(uint32_t storage, uint32_t parent, std::vector<uint32_t>& handles, uint16_t format = 0);
  Result GetObjectInfo(uint32_t handle, ObjectInfo& info);
  // The object's value of a property, as text (strings) or number (unsigned types up to 64 bits).
  Result GetObjectPropString(uint32_t handle, uint16_t property, std::string& value);
  Result GetObjectPropNumber(uint32_t handle, uint16_t property, uint16_t dataType, uint64_t& value);
  Result SetObjectPropString(uint32_t handle, uint16_t property, const std::string& value);
  Result SetObjectPropNumber(uint32_t handle, uint16_t property, uint16_t dataType, uint64_t value);
  Result SetDevicePropString(uint16_t property, const std::string& value);

 private:
  // The first read of a data phase (whole packets at every speed).
  static constexpr size_t kFirstDataRead = 16 * 1024;
  // Reads the next container, skipping zero-length packets; small containers whole, data
  // containers into `in` (the header into `header`). `dataMayCome`: a data phase may come
  // (else a response, read as one packet).
  Result ReceiveContainer(ContainerHeader& header, std::vector<uint8_t>& small, DataIn* in, uint32_t idleMs,
                          bool dataMayCome);
  Result Broken(int transport, std::string detail);
  // A transaction whose data from the device `parse` reads; a short or malformed answer is a
  // GeneralError with what was expected.
  Result Query(uint16_t code, const std::vector<uint32_t>& parameters, bool longOperation,
               const std::function<void(Reader&)>& parse);

  std::unique_ptr<UsbPtpTransport> mTransport;
  Timeouts mTimeouts;
  uint32_t mNextTransaction = 0;
  bool mOpen = false;
  bool mUsable = true;
  DeviceInfo mInfo;
};

}  // namespace ptp
