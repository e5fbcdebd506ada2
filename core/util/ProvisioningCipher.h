#pragma once
// The cipher key of a device's Wi-Fi and sign-in set-up files, made from its unit id.
//
// The readers of the files the device writes and the writers of the files the service leaves
// for it both take their cipher from provisioningCipherForUnit(), so the two sides always agree.
//
// Derivation: with fmix32 the 32-bit finalizer of MurmurHash3 (x ^= x >> 16; x *= 0x85EBCA6B;
// x ^= x >> 13; x *= 0xC2B2AE35; x ^= x >> 16), key word i is fmix32(unitId XOR S[i]) and the
// chaining value the low byte of fmix32(unitId XOR S[4]), with the fixed salts S of
// kProvisioningSalts below.
//
// Limitation: the key depends on nothing but the unit id, which the device shows and reports
// openly, so anyone who knows a device's unit id can decipher its set-up files, including the
// Wi-Fi passwords and sign-in tokens in them. The scheme is fixed by the devices; it hides the
// files from casual reading, nothing more. Deciphered data is therefore kept only in memory,
// never logged or written elsewhere, and the buffers that held it are wiped after use.

#include "core/util/Tea.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace utl {

inline constexpr std::array<std::uint32_t, 5> kProvisioningSalts{0x4F737472u, 0x656C5769u, 0x46695365u, 0x74757021u,
                                                                 0xA5C35A3Cu};

struct ProvisioningKey {
  Tea_t::Key key{};
  std::uint32_t chainingValue = 0;
};

ProvisioningKey provisioningKeyForUnit(quint32 unitId);
Tea_t provisioningCipherForUnit(quint32 unitId);

// Whole-buffer forms for the file readers and writers. Deciphering gives an empty buffer for
// malformed input.
QByteArray encipherProvisioningData(const QByteArray& plain, quint32 unitId);
QByteArray decipherProvisioningData(const QByteArray& enciphered, quint32 unitId);

// Wipes a buffer's bytes in place (detaching it first, so a shared copy is not touched twice).
void wipe(QByteArray& bytes);

// Deciphers one set-up file of a device. Nothing, with the provisioning-file error, for an
// empty file (`emptyMessage`) and for bytes that do not decipher to a well-formed buffer with
// this device's key (`rejectedMessage`): a cut file, one enciphered for another device, random
// bytes. What deciphers is checked before anyone reads it, so such a file never reads as empty.
std::optional<QByteArray> decryptProvisioningFile(const QByteArray& data, quint32 unitId, const char* emptyMessage,
                                                  const char* rejectedMessage, Error* error = nullptr);

// The message of a device's answer file that does not read.
inline constexpr char kOutputFileUnreadable[] = "Error parsing OUT proto";

// Keeps deciphered bytes for one scope and wipes them when it ends.
class WipedBytes {
 public:
  explicit WipedBytes(QByteArray bytes) : mBytes(std::move(bytes)) {}
  ~WipedBytes() { wipe(mBytes); }
  WipedBytes(const WipedBytes&) = delete;
  WipedBytes& operator=(const WipedBytes&) = delete;
  const QByteArray& bytes() const { return mBytes; }

 private:
  QByteArray mBytes;
};

// Parses a protobuf message from deciphered bytes without requiring its required fields (the
// readers check the fields they use).
template <typename Message>
bool parsePartial(Message& message, const QByteArray& bytes) {
  return message.ParsePartialFromArray(bytes.constData(), int(bytes.size()));
}

}  // namespace utl
