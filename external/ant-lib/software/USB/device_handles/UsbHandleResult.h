#pragma once
// What a stick handle's Read and Write give.

#include <cstdint>

enum class UsbHandleResult : uint8_t {
  Done = 0,
  Closed = 1,  // the handle is closed, or the stick was found gone
  NoBuffer = 2,
  Failed = 3,           // the write or control request failed or moved fewer bytes than asked
  NothingReceived = 4,  // no byte arrived within the time-out
};
