#pragma once
// The rules a network name and a password must meet before the Wi-Fi network editor sends them
// to a device, and the conversions between key bytes and hexadecimal text.
//
// A failed check stores one error text through the out-parameter: the user interface's text for
// the error key (keys below; English texts in the user interface's strings table).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class WifiUtilities {
 public:
  static constexpr char kInvalidSSID[] = "WifiInvalidSSID";
  static constexpr char kInvalidSSIDLength[] = "WifiInvalidSSIDLength";
  static constexpr char kPassCannotBeEmpty[] = "WifiPassError_CannotBeEmpty";
  static constexpr char kPassInvalidLength[] = "WifiPassError_InvalidLength";
  static constexpr char kPassInvalidHexPass[] = "WifiPassError_InvalidHexPass";
  static constexpr char kPassInvalidHexLength[] = "WifiPassError_InvalidHexLength";
  static constexpr char kWepPasswordHelp[] = "WifiWepPasswordHelp";
  static constexpr qsizetype kMaxSsidLength = 32;
  static constexpr qsizetype kMinWpaLength = 8;
  static constexpr qsizetype kMaxWpaLength = 63;

  // 1 to 32 UTF-16 code units.
  static bool isSsidValid(const QString& ssid, QString* outErrorString);
  // Security types 0 open, 1 WEP, 2 WPA, 3 WPA2; any other is logged and fails without a text.
  static bool isPasswordValid(const QString& password, qint32 securityType, QString* outErrorString);
  // 8 to 63 UTF-16 code units.
  static bool isPasswordValidWPA(const QString& password, QString* outErrorString);
  // A hexadecimal or ASCII key of a WEP length, counted in UTF-8 bytes; "$" marks a
  // hexadecimal key explicitly.
  static bool isPasswordValidWEP(const QString& password, QString* outErrorString);
  static bool isValidWepPwSizeHex(qsizetype length);
  static bool isValidWepPwSizeAscii(qsizetype length);

  // Every byte an ASCII hexadecimal digit (true for none).
  static bool isHexString(QByteArrayView bytes);
  // Pairs of digits from the start; empty for an odd number of digits.
  static QByteArray hexStringToBytes(QByteArrayView hex);
  // Two lowercase digits per byte.
  static QByteArray byteStringToHexString(QByteArrayView bytes);

  // The text for an error key.
  static QString errorText(const char* key);
};
