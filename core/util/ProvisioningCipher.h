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
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <limits>
#include <optional>
#include <span>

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

struct WireShape;

// One field of a message as a set-up file holds it (protobuf wire format).
struct WireField {
  enum class Kind { Varint, Bytes, Message };
  quint32 number = 0;
  Kind kind = Kind::Varint;
  // A varint's value, read as a signed 64-bit number (a negative int32 is sign-extended), or the
  // length of bytes: from min to max (a bool 0 to 1, an enumeration its values).
  qint64 min = std::numeric_limits<qint64>::min();
  qint64 max = std::numeric_limits<qint64>::max();
  const WireShape* message = nullptr;  // Kind::Message
  bool repeated = false;
  bool required = false;
};

// The fields of one message. Fields of other numbers are passed over (a newer device may write
// more), as long as they are whole.
struct WireShape {
  std::span<const WireField> fields;
};

// Field makers for the shapes the readers give.
constexpr WireField wireVarint(quint32 number, qint64 min, qint64 max, bool required = false) {
  return WireField{number, WireField::Kind::Varint, min, max, nullptr, false, required};
}
constexpr WireField wireBool(quint32 number, bool required = false) { return wireVarint(number, 0, 1, required); }
constexpr WireField wireInt32(quint32 number) {
  return wireVarint(number, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
}
constexpr WireField wireUInt32(quint32 number) { return wireVarint(number, 0, std::numeric_limits<quint32>::max()); }
constexpr WireField wireBytes(quint32 number) {
  return WireField{number, WireField::Kind::Bytes, 0, std::numeric_limits<qint64>::max(), nullptr, false, false};
}
constexpr WireField wireMessage(quint32 number, const WireShape& shape, bool repeated = false) {
  return WireField{number, WireField::Kind::Message, 0, 0, &shape, repeated, false};
}

// Whether the bytes are one whole message of that shape: every field ends inside them, a field
// of the shape has its wire type and a value in its range, comes once unless repeated, and a
// required one is there. Otherwise false, with what is wrong in `why`.
bool hasWireShape(QByteArrayView bytes, const WireShape& shape, QString* why = nullptr);

// Deciphers one set-up file of a device. Nothing, with the provisioning-file error, for an
// empty file (`emptyMessage`) and for bytes that do not decipher with this device's key
// (`rejectedMessage`): a length that is no whole number of blocks, or a padding count outside 1
// to 8, which is what a cut file, one enciphered for another device or random bytes give in
// all but a few cases; the readers then check what deciphered with hasWireShape before parsing
// it, so that those few never read as a short or empty answer either. The padding's filler
// bytes are not checked: every device writes its own.
std::optional<QByteArray> decryptProvisioningFile(const QByteArray& data, quint32 unitId, const char* emptyMessage,
                                                  const char* rejectedMessage, Error* error = nullptr);

// Logs why a set-up file is refused (never its bytes).
void logRefusedShape(const QString& why);

// Whether deciphered bytes hold a message of that shape and parse into `message` (the readers
// check the fields they use, required or not); the reason is logged when they do not.
template <typename Message>
bool parseShaped(Message& message, const QByteArray& bytes, const WireShape& shape) {
  QString why;
  if (hasWireShape(bytes, shape, &why)) return message.ParsePartialFromArray(bytes.constData(), int(bytes.size()));
  logRefusedShape(why);
  return false;
}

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

}  // namespace utl
