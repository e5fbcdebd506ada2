#include "platform/Crypto.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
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

TEST(Crypto, StreamedDigestsMatchPublishedVectors) {
  // FIPS 180 and RFC 1321 vectors, fed in pieces as files and downloads are; each digest starts
  // again after finish().
  struct Case {
    Digest::Algorithm algorithm;
    QByteArray piece;
    int pieces;
    const char* hex;
  };
  const QByteArray thousandAs(1000, 'a');
  const Case cases[] = {
      {Digest::Algorithm::SHA256, "", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {Digest::Algorithm::SHA256, "abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {Digest::Algorithm::SHA256, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {Digest::Algorithm::MD5, thousandAs, 1000, "7707d6ae4e027c70eea2a935c2296f21"},
      {Digest::Algorithm::SHA1, thousandAs, 1000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {Digest::Algorithm::SHA256, thousandAs, 1000, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    Digest d(c.algorithm);
    for (int i = 0; i < c.pieces; ++i) d.update(c.piece);
    EXPECT_EQ(toHex(d.finish()), QLatin1String(c.hex));
    const QByteArray empty = c.algorithm == Digest::Algorithm::MD5    ? md5("")
                             : c.algorithm == Digest::Algorithm::SHA1 ? sha1("")
                                                                      : sha256("");
    EXPECT_EQ(d.finish(), empty);
  }
  EXPECT_EQ(toHex(sha256("abc")), QLatin1String("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST(Crypto, HmacWithAKeyLongerThanABlockMatchesRfc2202) {
  // RFC 2202 test cases 2 (HMAC-SHA1) and 6 (a key of 80 bytes, hashed first).
  EXPECT_EQ(toHex(hmacSha1("Jefe", "what do ya want for nothing?")),
            QLatin1String("effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"));
  const QByteArray longKey(80, '\xaa');
  const QByteArray text = "Test Using Larger Than Block-Size Key - Hash Key First";
  EXPECT_EQ(toHex(hmacMd5(longKey, text)), QLatin1String("6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"));
  EXPECT_EQ(toHex(hmacSha1(longKey, text)), QLatin1String("aa4ae5e15272d00e95705637ce8a3b55ed402112"));
}

TEST(Crypto, ConstantTimeEqualsLooksAtEveryByte) {
  const QByteArray digest = md5("abc");
  for (qsizetype at : {qsizetype(0), digest.size() / 2, digest.size() - 1}) {
    QByteArray other = digest;
    other[at] = char(other[at] ^ 0x80);
    EXPECT_FALSE(constantTimeEquals(digest, other)) << at;
  }
  EXPECT_TRUE(constantTimeEquals(QByteArray("a\0b", 3), QByteArray("a\0b", 3)));
  EXPECT_FALSE(constantTimeEquals(QByteArray("a\0b", 3), QByteArray("a\0c", 3)));
}

TEST(Crypto, RandomBytesAreAsManyAsAskedAndDiffer) {
  EXPECT_EQ(randomBytes(0).size(), 0);
  const QByteArray a = randomBytes(32);
  EXPECT_EQ(a.size(), 32);
  EXPECT_NE(a, randomBytes(32));
}

// A program loads libcrypto at its first digest and not before: comparing digests, making hex
// text and random bytes (a temporary file's name on a volume) do not need it.
TEST(Crypto, LibcryptoIsLoadedAtTheFirstDigestOnly) {
  QProcess probe;
  probe.start(ostrel::test::binaryDir() + QStringLiteral("/tests/crypto_load_probe"), {});
  ASSERT_TRUE(probe.waitForFinished(30000));
  EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
  EXPECT_EQ(QString::fromLatin1(probe.readAllStandardOutput()),
            QStringLiteral("start not loaded\ncompare not loaded\nhex not loaded\nrandom not loaded\nmd5 loaded\n"
                           "same 01ab random 900150983cd24fb0d6963f7d28e17f72\n"));
}

// A copy of a program outside the build and install folders finds no module beside it: it must
// stop with the reason rather than take the module of the folder it was built in.
TEST(Crypto, AProgramWithoutTheModuleBesideItStopsAndSaysSo) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Two levels down, so that neither folder looked at beside the program is outside the test's.
  const QString copy = dir.filePath(QStringLiteral("a/programs/crypto_load_probe"));
  ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("a/programs"))));
  ASSERT_TRUE(QFile::copy(ostrel::test::binaryDir() + QStringLiteral("/tests/crypto_load_probe"), copy));
  QProcess probe;
  probe.start(copy, {});
  ASSERT_TRUE(probe.waitForFinished(30000));
  EXPECT_EQ(probe.exitStatus(), QProcess::CrashExit);
  EXPECT_TRUE(probe.readAllStandardError().contains("The crypto module is missing"));
}
