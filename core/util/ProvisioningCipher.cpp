#include "core/util/ProvisioningCipher.h"

#include "platform/Log.h"
#include "platform/VastelErrors.h"

#include <algorithm>
#include <vector>

namespace utl {

namespace {

std::uint32_t fmix32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x85EBCA6Bu;
  x ^= x >> 13;
  x *= 0xC2B2AE35u;
  x ^= x >> 16;
  return x;
}

}  // namespace

ProvisioningKey provisioningKeyForUnit(quint32 unitId) {
  ProvisioningKey out;
  for (std::size_t i = 0; i < out.key.size(); ++i) out.key[i] = fmix32(unitId ^ kProvisioningSalts[i]);
  out.chainingValue = fmix32(unitId ^ kProvisioningSalts[4]) & 0xFF;
  return out;
}

Tea_t provisioningCipherForUnit(quint32 unitId) {
  ProvisioningKey key = provisioningKeyForUnit(unitId);
  Tea_t cipher(key.key, key.chainingValue);
  WipeBytes(&key, sizeof(key));
  return cipher;
}

namespace {

template <typename Step>
QByteArray runCipher(const QByteArray& input, quint32 unitId, Step step) {
  Tea_t cipher = provisioningCipherForUnit(unitId);
  std::vector<std::uint8_t> bytes =
      (cipher.*step)(reinterpret_cast<const std::uint8_t*>(input.constData()), std::size_t(input.size()));
  QByteArray out(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  WipeBytes(bytes.data(), bytes.size());
  return out;
}

using Step = std::vector<std::uint8_t> (Tea_t::*)(const std::uint8_t*, std::size_t);

}  // namespace

QByteArray encipherProvisioningData(const QByteArray& plain, quint32 unitId) {
  return runCipher(plain, unitId, static_cast<Step>(&Tea_t::Encrypt));
}

QByteArray decipherProvisioningData(const QByteArray& enciphered, quint32 unitId) {
  return runCipher(enciphered, unitId, static_cast<Step>(&Tea_t::Decrypt));
}

namespace {

bool readVarint(const std::uint8_t*& at, const std::uint8_t* end, std::uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 64 && at != end; shift += 7) {
    const std::uint8_t byte = *at++;
    value |= std::uint64_t(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return true;
  }
  return false;
}

// Nested messages deeper than this are no message of a set-up file.
constexpr int kMaxWireDepth = 8;

bool matchShape(const std::uint8_t* at, const std::uint8_t* end, const WireShape& shape, int depth, QString& why) {
  if (depth > kMaxWireDepth) {
    why = QStringLiteral("messages nested too deep");
    return false;
  }
  std::vector<bool> seen(shape.fields.size(), false);
  while (at != end) {
    std::uint64_t key = 0;
    if (!readVarint(at, end, key)) {
      why = QStringLiteral("a field key runs past the end");
      return false;
    }
    const std::uint64_t number = key >> 3;
    const int wireType = int(key & 7);
    if (number == 0 || number > 0x1FFFFFFF) {
      why = QStringLiteral("a field number of %1").arg(number);
      return false;
    }
    const auto known =
        std::find_if(shape.fields.begin(), shape.fields.end(), [&](const WireField& f) { return f.number == number; });
    const WireField* field = known == shape.fields.end() ? nullptr : &*known;
    const auto expects = [&](WireField::Kind kind) {
      if (!field || field->kind == kind || (kind == WireField::Kind::Bytes && field->kind == WireField::Kind::Message))
        return true;
      why = QStringLiteral("field %1 has the wrong wire type %2").arg(number).arg(wireType);
      return false;
    };
    switch (wireType) {
      case 0: {
        std::uint64_t value = 0;
        if (!readVarint(at, end, value)) {
          why = QStringLiteral("field %1 runs past the end").arg(number);
          return false;
        }
        if (!expects(WireField::Kind::Varint)) return false;
        if (field && (qint64(value) < field->min || qint64(value) > field->max)) {
          why = QStringLiteral("field %1 holds %2, out of its range").arg(number).arg(qint64(value));
          return false;
        }
        break;
      }
      case 1:
      case 5: {
        const std::ptrdiff_t size = wireType == 1 ? 8 : 4;
        if (end - at < size) {
          why = QStringLiteral("field %1 runs past the end").arg(number);
          return false;
        }
        if (field) {
          why = QStringLiteral("field %1 has the wrong wire type %2").arg(number).arg(wireType);
          return false;
        }
        at += size;
        break;
      }
      case 2: {
        std::uint64_t length = 0;
        if (!readVarint(at, end, length) || length > std::uint64_t(end - at)) {
          why = QStringLiteral("field %1 runs past the end").arg(number);
          return false;
        }
        if (!expects(WireField::Kind::Bytes)) return false;
        if (field && field->kind == WireField::Kind::Bytes &&
            (qint64(length) < field->min || qint64(length) > field->max)) {
          why = QStringLiteral("field %1 has %2 bytes, out of its range").arg(number).arg(length);
          return false;
        }
        if (field && field->kind == WireField::Kind::Message &&
            !matchShape(at, at + length, *field->message, depth + 1, why)) {
          why = QStringLiteral("in field %1: %2").arg(number).arg(why);
          return false;
        }
        at += length;
        break;
      }
      default: why = QStringLiteral("field %1 has the wire type %2").arg(number).arg(wireType); return false;
    }
    if (!field) continue;
    const std::size_t index = std::size_t(field - shape.fields.data());
    if (seen[index] && !field->repeated) {
      why = QStringLiteral("field %1 comes twice").arg(number);
      return false;
    }
    seen[index] = true;
  }
  for (std::size_t i = 0; i < shape.fields.size(); ++i)
    if (shape.fields[i].required && !seen[i]) {
      why = QStringLiteral("field %1 is missing").arg(shape.fields[i].number);
      return false;
    }
  return true;
}

}  // namespace

bool hasWireShape(QByteArrayView bytes, const WireShape& shape, QString* why) {
  QString reason;
  const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const bool matches = matchShape(at, at + bytes.size(), shape, 0, reason);
  if (why) *why = reason;
  return matches;
}

void logRefusedShape(const QString& why) { DLOG_WARN("Set-up file refused: {}", why); }

std::optional<QByteArray> decryptProvisioningFile(const QByteArray& data, quint32 unitId, const char* emptyMessage,
                                                  const char* rejectedMessage, Error* error) {
  if (data.isEmpty()) {
    vastelError(kVastelProvisioningFileError, QString::fromLatin1(emptyMessage)).assignTo(error);
    return std::nullopt;
  }
  Tea_t cipher = provisioningCipherForUnit(unitId);
  std::optional<std::vector<std::uint8_t>> bytes =
      cipher.DecryptChecked(reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()));
  if (!bytes) {
    if (data.size() % 8) logRefusedShape(QStringLiteral("%1 bytes are no whole number of blocks").arg(data.size()));
    else logRefusedShape(QStringLiteral("its padding count is not 1 to 8"));
    vastelError(kVastelProvisioningFileError, QString::fromLatin1(rejectedMessage)).assignTo(error);
    return std::nullopt;
  }
  QByteArray out(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()));
  WipeBytes(bytes->data(), bytes->size());
  return out;
}

void wipe(QByteArray& bytes) {
  if (bytes.isEmpty()) return;
  WipeBytes(bytes.data(), std::size_t(bytes.size()));
}

}  // namespace utl
