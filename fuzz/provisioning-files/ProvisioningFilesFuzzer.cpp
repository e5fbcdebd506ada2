// Reads outside bytes as a device's Wi-Fi and sign-in set-up files. The first byte picks the
// road: odd, the rest is taken as the enciphered files themselves, the output file its first
// half and the input file its second (the cipher's checks and whatever deciphers); even, the
// rest is enciphered first and serves as both files, so the protobuf readers and the entry
// conversions see the bytes as they are.
// Whatever the bytes, the readers answer or fail with kVastelProvisioningFileError and never crash; an answer
// crosses the IPC connection and reads back equal.

#include "core/operation/oauth/OauthSettings.h"
#include "core/operation/wifi/WifiSettings.h"
#include "core/util/ProvisioningCipher.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr quint32 kUnit = 3905691234u;

template <typename Response>
void checkAnswer(const std::optional<Response>& response, const Error& error) {
  if (!response) {
    if (error.code() != kVastelProvisioningFileError) std::abort();
    return;
  }
  auto back = decodedRecord<Response>(encodedRecord(*response));
  if (!back.hasValue() || !(*back == *response)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialized = [] {
    dlog::setMask(dlog::Error);
    return true;
  }();
  (void)initialized;
  if (size == 0) return 0;
  const bool asEnciphered = data[0] & 1;
  QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  if (!asEnciphered) rest = utl::encipherProvisioningData(rest, kUnit);
  const qsizetype half = asEnciphered ? rest.size() / 2 : rest.size();
  const QByteArray output = rest.left(half);
  const std::optional<QByteArray> input =
      asEnciphered ? std::optional<QByteArray>(rest.mid(half)) : std::optional<QByteArray>(rest);

  Error error;
  checkAnswer(ReadWifiSettingsResponse::responseWithEncryptedWifiOutputData(output, input, kUnit, &error), error);
  Error oauthError;
  checkAnswer(ReadOauthSettingsResponse::responseWithEncryptedOauthOutputData(output, kUnit, &oauthError), oauthError);
  return 0;
}
