// The Wi-Fi network editor's checks and the key conversions. Without a strings table the text
// of an error key is the key itself, which the cases compare with.

#include "core/operation/wifi/WifiUtilities.h"

#include <gtest/gtest.h>

namespace {

const QString kWepHelp = QStringLiteral("\n\nWifiWepPasswordHelp");

struct Case {
  QString input;
  qint32 securityType;
  bool valid;
  QString error;  // the text stored on failure
};

TEST(wifiCredentialRules, NamesAndPasswords) {
  const QString noError;
  const QString eight(8, QLatin1Char('p'));
  const Case cases[] = {
      // Network names, in UTF-16 code units (security type unused).
      {QString(), -1, false, "WifiInvalidSSID"},
      {QString(32, QLatin1Char('n')), -1, true, noError},
      {QString(33, QLatin1Char('n')), -1, false, "WifiInvalidSSIDLength"},
      {QString::fromUtf8("\xF0\x9F\x93\xB6") + QString(30, QLatin1Char('n')), -1, true, noError},  // 32 units
      // Open networks take anything.
      {QString(), 0, true, noError},
      // WPA and WPA2: 8 to 63 characters.
      {QString(), 2, false, "WifiPassError_CannotBeEmpty"},
      {QString(7, QLatin1Char('p')), 2, false, "WifiPassError_InvalidLength"},
      {eight, 2, true, noError},
      {QString(63, QLatin1Char('p')), 3, true, noError},
      {QString(64, QLatin1Char('p')), 3, false, "WifiPassError_InvalidLength"},
      // WEP, on UTF-8 bytes.
      {QString(), 1, false, "WifiPassError_CannotBeEmpty" + kWepHelp},
      {"abcde", 1, true, noError},
      {"0123456789", 1, true, noError},
      {"0123456789abcdef0123456789", 1, true, noError},
      {"0123456789abcdefghij0123456789", 1, false, "WifiPassError_InvalidLength" + kWepHelp},
      {"012345678g", 1, false, "WifiPassError_InvalidHexPass" + kWepHelp},
      {"$0123456789", 1, true, noError},
      {"$0123456789abc", 1, false, "WifiPassError_InvalidHexLength" + kWepHelp},
      {"$abcdefghij", 1, false, "WifiPassError_InvalidHexPass" + kWepHelp},
      {"$", 1, false, "WifiPassError_InvalidHexLength" + kWepHelp},
      {"abcdefghijklm", 1, true, noError},
      {QString::fromUtf8("abcd\xC3\xA9"), 1, false, "WifiPassError_InvalidLength" + kWepHelp},  // 6 bytes
      {"abcdefg", 1, false, "WifiPassError_InvalidLength" + kWepHelp},
      // Unknown security types fail without a text.
      {eight, 4, false, noError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.securityType << " '" << c.input.toStdString() << "'");
    QString error;
    const bool valid = c.securityType < 0 ? WifiUtilities::isSsidValid(c.input, &error)
                                          : WifiUtilities::isPasswordValid(c.input, c.securityType, &error);
    EXPECT_EQ(valid, c.valid);
    EXPECT_EQ(error, c.error);
  }
}

TEST(wifiCredentialRules, KeyLengthsAndHexConversions) {
  for (qsizetype n = 0; n <= 64; ++n) {
    EXPECT_EQ(WifiUtilities::isValidWepPwSizeHex(n), n == 10 || n == 26 || n == 32 || n == 58) << n;
    EXPECT_EQ(WifiUtilities::isValidWepPwSizeAscii(n), n == 5 || n == 13 || n == 16 || n == 29) << n;
  }
  struct Hex {
    QByteArray text;
    bool isHex;
    QByteArray bytes;
  };
  for (const Hex& h : {Hex{"", true, ""}, Hex{"00fF7a", true, QByteArray("\x00\xFF\x7A", 3)}, Hex{"abc", true, ""},
                       Hex{"0g", false, ""}, Hex{"1 2", false, ""}}) {
    SCOPED_TRACE(h.text.toStdString());
    EXPECT_EQ(WifiUtilities::isHexString(h.text), h.isHex);
    EXPECT_EQ(WifiUtilities::hexStringToBytes(h.text), h.bytes);
  }
  EXPECT_EQ(WifiUtilities::byteStringToHexString(QByteArray("\x00\xFF\x7A\x0B", 4)), QByteArray("00ff7a0b"));
  EXPECT_EQ(WifiUtilities::byteStringToHexString({}), QByteArray());
  const QByteArray all = [] {
    QByteArray b;
    for (int i = 0; i < 256; ++i) b.append(char(i));
    return b;
  }();
  EXPECT_EQ(WifiUtilities::hexStringToBytes(WifiUtilities::byteStringToHexString(all)), all);
}

}  // namespace
