// A program that watches when libcrypto comes into it, for the crypto tests: it prints one line
// per step, "<step> loaded" or "<step> not loaded", after
//   start       nothing of platform's crypto used yet
//   compare     constantTimeEquals (in the program itself)
//   hex         toHex (in the program itself)
//   random      randomBytes (from the kernel)
//   md5         an MD5 digest (through the crypto module), then the digest's hex text
// and exits with 0.

#include "platform/Crypto.h"

#include <QFile>
#include <cstdio>

namespace {

bool libcryptoLoaded() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libcrypto.so");
}

void report(const char* step) { std::printf("%s %s\n", step, libcryptoLoaded() ? "loaded" : "not loaded"); }

}  // namespace

int main() {
  report("start");
  const bool same = platform::constantTimeEquals("abcdef", "abcdef") && !platform::constantTimeEquals("abc", "abd");
  report("compare");
  const QString hex = platform::toHex("\x01\xab");
  report("hex");
  const bool random = platform::randomBytes(16).size() == 16;
  report("random");
  const QString digest = platform::toHex(platform::md5("abc"));
  report("md5");
  std::printf("%s %s %s %s\n", same ? "same" : "different", qPrintable(hex), random ? "random" : "none",
              qPrintable(digest));
  return 0;
}
