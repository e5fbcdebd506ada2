#include "software/USB/usb_driver/Termios2.h"

#include <asm/termbits.h>
#include <cstring>
#include <sys/ioctl.h>

static_assert(sizeof(struct termios2) <= sizeof(SavedTermios::bytes));

bool Termios2Save(int fd, SavedTermios& saved) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  std::memcpy(saved.bytes.data(), &tio, sizeof tio);
  return true;
}

bool Termios2Restore(int fd, const SavedTermios& saved) {
  struct termios2 tio {};
  std::memcpy(&tio, saved.bytes.data(), sizeof tio);
  return ioctl(fd, TCSETS2, &tio) == 0;
}

bool Termios2SetRaw(int fd, uint32_t baud, bool rtsCts) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  tio.c_iflag = 0;
  tio.c_oflag = 0;
  tio.c_lflag = 0;
  tio.c_cflag = CS8 | CREAD | CLOCAL | BOTHER | (rtsCts ? CRTSCTS : 0);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  tio.c_ispeed = baud;
  tio.c_ospeed = baud;
  return ioctl(fd, TCSETS2, &tio) == 0;
}

std::optional<uint32_t> Termios2Speed(int fd) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return std::nullopt;
  return tio.c_ispeed;
}

bool Termios2Drain(int fd) { return ioctl(fd, TCSBRK, 1) == 0; }
