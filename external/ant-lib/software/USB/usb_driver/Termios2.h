#pragma once
// Serial settings through termios2, which sets any baud rate (BOTHER), not only the standard ones.
// Kept apart because the kernel's termios2 header and the C library's termios cannot meet.

#include <array>
#include <cstdint>
#include <optional>

struct SavedTermios {
  std::array<uint8_t, 64> bytes{};
};

// Reads the settings of `fd` into `saved`.
bool Termios2Save(int fd, SavedTermios& saved);
bool Termios2Restore(int fd, const SavedTermios& saved);
// Raw 8N1 with the receiver on, modem lines ignored and RTS/CTS flow control, at `baud`.
bool Termios2SetRaw(int fd, uint32_t baud, bool rtsCts);
// The input speed of `fd`.
std::optional<uint32_t> Termios2Speed(int fd);
// Waits until the output of `fd` has been sent.
bool Termios2Drain(int fd);
