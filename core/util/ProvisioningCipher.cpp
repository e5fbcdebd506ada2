#include "core/util/ProvisioningCipher.h"

#include "platform/VastelErrors.h"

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
