#include "core/operation/wifi/WifiUtilities.h"

#include "core/util/DodozeBundles.h"
#include "platform/Log.h"

#include <algorithm>

namespace {

void setError(QString* out, const QString& text) {
  if (out) *out = text;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

}  // namespace

QString WifiUtilities::errorText(const char* key) {
  return DodozeBundles::getClientLocalizedString(QString::fromLatin1(key));
}

bool WifiUtilities::isSsidValid(const QString& ssid, QString* outErrorString) {
  if (ssid.isEmpty()) {
    setError(outErrorString, errorText(kInvalidSSID));
    return false;
  }
  if (ssid.size() > kMaxSsidLength) {
    setError(outErrorString, errorText(kInvalidSSIDLength));
    return false;
  }
  return true;
}

bool WifiUtilities::isPasswordValid(const QString& password, qint32 securityType, QString* outErrorString) {
  switch (securityType) {
    case 0: return true;
    case 1: return isPasswordValidWEP(password, outErrorString);
    case 2:
    case 3: return isPasswordValidWPA(password, outErrorString);
    default: DLOG_ERROR("Unhandled security type: {}", securityType); return false;
  }
}

bool WifiUtilities::isPasswordValidWPA(const QString& password, QString* outErrorString) {
  if (password.isEmpty()) {
    setError(outErrorString, errorText(kPassCannotBeEmpty));
    return false;
  }
  if (password.size() >= kMinWpaLength && password.size() <= kMaxWpaLength) return true;
  setError(outErrorString, errorText(kPassInvalidLength));
  return false;
}

bool WifiUtilities::isPasswordValidWEP(const QString& password, QString* outErrorString) {
  const QByteArray bytes = password.toUtf8();
  const char* errorKey = nullptr;
  if (bytes.isEmpty()) {
    errorKey = kPassCannotBeEmpty;
  } else if (bytes.startsWith('$')) {
    const QByteArrayView rest = QByteArrayView(bytes).sliced(1);
    if (!isHexString(rest)) errorKey = kPassInvalidHexPass;
    else if (!isValidWepPwSizeHex(rest.size())) errorKey = kPassInvalidHexLength;
  } else if (isValidWepPwSizeHex(bytes.size())) {
    if (!isHexString(bytes)) errorKey = kPassInvalidHexPass;
  } else if (!isValidWepPwSizeAscii(bytes.size())) {
    errorKey = kPassInvalidLength;
  }
  if (!errorKey) return true;
  setError(outErrorString, errorText(errorKey) + QStringLiteral("\n\n") + errorText(kWepPasswordHelp));
  return false;
}

bool WifiUtilities::isValidWepPwSizeHex(qsizetype length) {
  return length == 10 || length == 26 || length == 32 || length == 58;
}

bool WifiUtilities::isValidWepPwSizeAscii(qsizetype length) {
  return length == 5 || length == 13 || length == 16 || length == 29;
}

bool WifiUtilities::isHexString(QByteArrayView bytes) { return std::all_of(bytes.begin(), bytes.end(), isHexDigit); }

QByteArray WifiUtilities::hexStringToBytes(QByteArrayView hex) {
  if (hex.size() % 2 != 0) return {};
  QByteArray out;
  out.reserve(hex.size() / 2);
  for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
    // A pair that is not hexadecimal makes no valid byte: the whole text is refused.
    if (!isHexDigit(hex[i]) || !isHexDigit(hex[i + 1])) return {};
    out.append(char(hexValue(hex[i]) << 4 | hexValue(hex[i + 1])));
  }
  return out;
}

QByteArray WifiUtilities::byteStringToHexString(QByteArrayView bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  QByteArray out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    out.append(kDigits[quint8(c) >> 4]);
    out.append(kDigits[quint8(c) & 0xF]);
  }
  return out;
}
