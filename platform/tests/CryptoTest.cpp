#include "platform/Crypto.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Crypto, DigestsMatchPublishedVectors) {
  struct Case {
    QByteArray input;
    const char* md5;
    const char* sha1;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toHex(md5(c.input)), QLatin1String(c.md5)) << c.input.constData();
    EXPECT_EQ(toHex(sha1(c.input)), QLatin1String(c.sha1)) << c.input.constData();
  }
}

TEST(Crypto, HmacMatchesRfc2202) {
  // RFC 2202 test cases 1 and 2 for HMAC-MD5 and HMAC-SHA1.
  EXPECT_EQ(toHex(hmacMd5(QByteArray(16, '\x0b'), "Hi There")), QLatin1String("9294727a3638bb1c13f48ef8158bfc9d"));
  EXPECT_EQ(toHex(hmacMd5("Jefe", "what do ya want for nothing?")), QLatin1String("750c783e6ab0b503eaa86e310a5db738"));
  EXPECT_EQ(toHex(hmacSha1(QByteArray(20, '\x0b'), "Hi There")),
            QLatin1String("b617318655057264e28bc0b6fb378c8ef146be00"));
}

TEST(Crypto, IncrementalDigestEqualsOneShot) {
  Hmac h(Hmac::Algorithm::MD5, "key");
  h.update("abc");
  h.update("");
  h.update("def");
  EXPECT_EQ(h.finish(), hmacMd5("key", "abcdef"));
  // An empty key still signs (the HMAC of the empty key).
  EXPECT_EQ(hmacMd5("", "x").size(), 16);
}

TEST(Crypto, ConstantTimeEqualsComparesLengthAndBytes) {
  EXPECT_TRUE(constantTimeEquals("abc", "abc"));
  EXPECT_FALSE(constantTimeEquals("abc", "abd"));
  EXPECT_FALSE(constantTimeEquals("abc", "ab"));
  EXPECT_TRUE(constantTimeEquals("", ""));
}
