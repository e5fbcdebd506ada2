// Frames on the wire: what the reader accepts, and every way a frame is refused.

#include "core/IPC/IPCFrame.h"
#include "core/IPC/IPCProtocols.h"
#include "core/IPC/IPCSettings.h"
#include "core/IPC/SharedRecords.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/Crypto.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

const IPCAuthDelegate kAuth(IPCSettings::builtInKey());

IPCFrame sampleFrame() {
  Coder coder;
  coder.encodeUInt32(42);
  coder.encodeBool(true);
  return IPCFrame{IPCFrameKind::Call, 7, QByteArrayLiteral("deleteDevice:removeBackups:"), coder.data()};
}

IPCFrameReader::Status readOne(const QByteArray& bytes, IPCFrame* frame, qint64 limit = 1 << 20) {
  IPCFrameReader reader(kAuth, limit);
  reader.append(bytes);
  return reader.next(frame);
}

}  // namespace

TEST(IPCFrameTest, FramesComeBackWholeEvenWhenTheBytesArriveOneByOne) {
  const QByteArray wire = sampleFrame().encode(kAuth) + sampleFrame().encode(kAuth);
  IPCFrameReader reader(kAuth, 1 << 20);
  QList<IPCFrame> frames;
  for (const char byte : wire) {
    reader.append(QByteArrayView(&byte, 1));
    IPCFrame frame;
    while (reader.next(&frame) == IPCFrameReader::Status::Frame) frames.append(frame);
  }
  ASSERT_EQ(frames.size(), 2);
  EXPECT_EQ(frames[0].kind, IPCFrameKind::Call);
  EXPECT_EQ(frames[0].sequence, 7u);
  EXPECT_EQ(frames[0].selector, QByteArray("deleteDevice:removeBackups:"));
  EXPECT_EQ(frames[0].payload, sampleFrame().payload);
  EXPECT_EQ(reader.buffered(), 0);
}

TEST(IPCFrameTest, DigestCoversEveryPartAndDependsOnTheKey) {
  const QByteArray a = kAuth.authenticationDataForComponents({"one", "two"});
  EXPECT_EQ(a.size(), IPCAuthDelegate::kDigestSize);
  EXPECT_NE(a, kAuth.authenticationDataForComponents({"two", "one"}));
  EXPECT_NE(a, IPCAuthDelegate(QByteArray("another key")).authenticationDataForComponents({"one", "two"}));
  EXPECT_TRUE(kAuth.authenticateComponents({}, kAuth.authenticationDataForComponents({})));
  EXPECT_FALSE(kAuth.authenticateComponents({"one", "two"}, a.left(15)));
}

// The digest is HMAC-MD5 of the components in order, whatever the key's length: the other
// program computes it the standard way.
TEST(IPCFrameTest, DigestIsTheStandardHmacMd5OfTheComponents) {
  const QList<QByteArray> keys = {QByteArray(),        QByteArray("k"),     IPCSettings::builtInKey(),
                                  QByteArray(64, 'x'), QByteArray(65, 'y'), QByteArray(200, 'z')};
  for (const QByteArray& key : keys) {
    SCOPED_TRACE(key.size());
    const IPCAuthDelegate auth(key);
    EXPECT_EQ(auth.authenticationDataForComponents({"head", "", "selector:", QByteArray(5000, '\x7f')}),
              platform::hmacMd5(key,
                                "head"
                                "selector:" +
                                    QByteArray(5000, '\x7f')));
    EXPECT_EQ(auth.authenticationDataForComponents({}), platform::hmacMd5(key, {}));
  }
}

// Published HMAC-MD5 vectors (binary keys, a text key, binary data, and a key longer than the
// block, which is hashed first), the data split into components: the digest on the wire stays
// the one every other program computes.
TEST(IPCFrameTest, DigestMatchesPublishedHmacMd5Vectors) {
  struct Case {
    QByteArray key;
    QList<QByteArray> components;
    const char* hex;
  };
  const QList<Case> cases = {
      {QByteArray(16, '\x0b'), {"Hi ", "There"}, "9294727a3638bb1c13f48ef8158bfc9d"},
      {"Jefe", {"what do ya want ", "", "for nothing?"}, "750c783e6ab0b503eaa86e310a5db738"},
      {QByteArray(16, '\xaa'), {QByteArray(50, '\xdd')}, "56be34521d144c88dbb8c733f0e8b3f6"},
      {QByteArray(80, '\xaa'),
       {"Test Using Larger Than Block-Size Key", " - Hash Key First"},
       "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    const QList<QByteArrayView> views(c.components.begin(), c.components.end());
    EXPECT_EQ(IPCAuthDelegate(c.key).authenticationDataForComponents(views).toHex(), QByteArray(c.hex));
  }
}

// Messages of every length around one block, in one to three components: a short message is
// worked out in a single block of its own, a longer one block by block; both give the standard
// digest, and a frame of each size reads back.
TEST(IPCFrameTest, DigestsOfMessagesAroundOneBlockAreTheStandardOnes) {
  const QByteArray key = IPCSettings::builtInKey();
  const IPCAuthDelegate auth(key);
  for (int length = 0; length <= 130; ++length) {
    SCOPED_TRACE(length);
    QByteArray message(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i) message[i] = char(i * 7 + 1);
    const QByteArray expected = platform::hmacMd5(key, message);
    const QByteArrayView all(message);
    EXPECT_EQ(auth.authenticationDataForComponents({all}), expected);
    EXPECT_EQ(auth.authenticationDataForComponents({all.first(length / 3), all.sliced(length / 3)}), expected);
    EXPECT_EQ(auth.authenticationDataForComponents({all.first(length / 2), {}, all.sliced(length / 2)}), expected);
    EXPECT_TRUE(auth.authenticateComponents({all.first(length / 2), all.sliced(length / 2)}, expected));
  }
  for (int payload = 0; payload <= 80; ++payload) {
    SCOPED_TRACE(payload);
    const IPCFrame sent{IPCFrameKind::Reply, 9, QByteArrayLiteral("getServiceStatus"), QByteArray(payload, 'p')};
    IPCFrame read;
    ASSERT_EQ(readOne(sent.encode(kAuth), &read), IPCFrameReader::Status::Frame);
    EXPECT_EQ(read.payload, sent.payload);
  }
}

TEST(IPCFrameTest, BadFramesAreRefused) {
  const QByteArray good = sampleFrame().encode(kAuth);
  auto flipped = [&](int index) {
    QByteArray bytes = good;
    bytes[index] = char(bytes[index] ^ 0x01);
    return bytes;
  };
  QByteArray wrongLength = good;
  qToLittleEndian(quint32(3), wrongLength.data());
  IPCFrame badKind = sampleFrame();
  badKind.kind = IPCFrameKind(9);
  IPCFrame badSelector = sampleFrame();
  badSelector.selector = "rm -rf /";
  struct Case {
    const char* name;
    QByteArray bytes;
    qint64 limit;
  } cases[] = {
      {"another key", sampleFrame().encode(IPCAuthDelegate(QByteArray("x"))), 1 << 20},
      {"flipped payload byte", flipped(good.size() - 17), 1 << 20},
      {"flipped digest byte", flipped(good.size() - 1), 1 << 20},
      {"flipped sequence byte", flipped(5), 1 << 20},
      {"over the limit", good, good.size() - 1},
      {"shorter than a header", wrongLength, 1 << 20},
      {"unknown kind", badKind.encode(kAuth), 1 << 20},
      {"selector with spaces", badSelector.encode(kAuth), 1 << 20},
  };
  for (const Case& c : cases) {
    IPCFrame frame;
    EXPECT_EQ(readOne(c.bytes, &frame, c.limit), IPCFrameReader::Status::Failed) << c.name;
  }
  // A frame of exactly the limit passes.
  IPCFrame frame;
  EXPECT_EQ(readOne(good, &frame, good.size()), IPCFrameReader::Status::Frame);
}

TEST(IPCFrameTest, OversizedLengthIsRefusedBeforeItsBytesArrive) {
  QByteArray header(4, '\0');
  qToLittleEndian(quint32(0xFFFFFFF0), header.data());
  IPCFrame frame;
  EXPECT_EQ(readOne(header, &frame), IPCFrameReader::Status::Failed);
}

TEST(IPCFrameTest, GeneratedDispatchRefusesUnknownCallsAndBadArguments) {
  registerSharedRecordClasses();
  struct Target : IPCClientProtocol {
    int calls = 0;
    void deviceConnectionFailed(quint32) override { ++calls; }
  } target;
  Coder good;
  good.encodeUInt32(5);
  Coder wrongKind;
  wrongKind.encodeString(QStringLiteral("5"));
  Coder extra;
  extra.encodeUInt32(5);
  extra.encodeUInt32(6);
  struct Case {
    const char* selector;
    QByteArray payload;
    bool served;
  } cases[] = {
      {"deviceConnectionFailed:", good.data(), true},   {"deviceConnectionFailed:", wrongKind.data(), false},
      {"deviceConnectionFailed:", extra.data(), false}, {"deviceConnectionFailed:", {}, false},
      {"noSuchCallback:", good.data(), false},
  };
  for (const Case& c : cases) {
    Decoder decoder(c.payload);
    EXPECT_EQ(ipc::dispatchClientCallback(target, c.selector, decoder), c.served) << c.selector;
  }
  EXPECT_EQ(target.calls, 1);
}

// The digest taken piece by piece, in pieces of any size, is the one of the whole message.
TEST(IPCFrameTest, ARunningDigestIsTheDigestOfEverythingAdded) {
  const QByteArray message = QByteArray(100, 'a') + QByteArray(5000, '\x7f') + QByteArray(3, 'z');
  const QByteArray whole = kAuth.authenticationDataForComponents({message});
  for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(64), qsizetype(1000), message.size()}) {
    SCOPED_TRACE(piece);
    IPCAuthDelegate::Running running = kAuth.startDigest();
    for (qsizetype at = 0; at < message.size(); at += piece)
      running.add(QByteArrayView(message).sliced(at, std::min(piece, message.size() - at)));
    EXPECT_TRUE(running.matches(whole));
    QByteArray other = whole;
    other[3] = char(other[3] ^ 1);
    EXPECT_FALSE(running.matches(other));
    EXPECT_FALSE(running.matches(whole.left(15)));
  }
}

// A call over its selector's limit is read as it comes and handed out without its arguments,
// however its bytes arrive; the reader never holds more than one read of it. Its digest is
// checked all the same, and the frames after it read as ever. A reply, whatever its size, and
// a call within its limit are not touched.
TEST(IPCFrameTest, ACallOverItsLimitIsHandedOutWithoutItsArgumentsOnceItsDigestIsChecked) {
  const auto limits = [](QByteArrayView selector) -> qint64 { return selector == "big:" ? 1000 : -1; };
  const IPCFrame over{IPCFrameKind::Call, 9, "big:", QByteArray(100000, 'x')};
  const IPCFrame within{IPCFrameKind::OneWay, 10, "big:", QByteArray(1000, 'y')};
  const IPCFrame reply{IPCFrameKind::Reply, 11, "big:", QByteArray(5000, 'r')};
  const QByteArray wire = over.encode(kAuth) + within.encode(kAuth) + reply.encode(kAuth) + sampleFrame().encode(kAuth);
  for (const qsizetype piece : {qsizetype(1), qsizetype(4096), wire.size()}) {
    SCOPED_TRACE(piece);
    IPCFrameReader reader(kAuth, 1 << 20);
    reader.setArgumentLimit(limits);
    QList<IPCFrame> frames;
    qsizetype mostHeld = 0;
    for (qsizetype at = 0; at < wire.size(); at += piece) {
      reader.append(QByteArrayView(wire).sliced(at, std::min(piece, wire.size() - at)));
      mostHeld = std::max(mostHeld, reader.buffered());
      IPCFrame frame;
      IPCFrameReader::Status status;
      while ((status = reader.next(&frame)) == IPCFrameReader::Status::Frame) frames.append(frame);
      ASSERT_EQ(status, IPCFrameReader::Status::NeedMore) << reader.failure().toStdString();
      if (piece < wire.size() && frames.isEmpty()) {
        EXPECT_TRUE(reader.inFrame());
      }
    }
    ASSERT_EQ(frames.size(), 4);
    EXPECT_EQ(frames[0].sequence, 9u);
    EXPECT_EQ(frames[0].selector, QByteArray("big:"));
    EXPECT_TRUE(frames[0].payload.isEmpty());
    EXPECT_EQ(frames[0].oversizeArguments, 100000);
    EXPECT_EQ(frames[1].payload, within.payload);
    EXPECT_EQ(frames[1].oversizeArguments, 0);
    EXPECT_EQ(frames[2].payload, reply.payload);
    EXPECT_EQ(frames[3].payload, sampleFrame().payload);
    if (piece < wire.size()) {
      EXPECT_LE(mostHeld, piece + 6200);
    }
    EXPECT_FALSE(reader.inFrame());
  }
  // A digest that differs anywhere in the arguments fails the reader, as for any frame.
  QByteArray forged = over.encode(kAuth);
  forged[5000] = 'z';
  IPCFrameReader reader(kAuth, 1 << 20);
  reader.setArgumentLimit(limits);
  reader.append(forged);
  IPCFrame frame;
  EXPECT_EQ(reader.next(&frame), IPCFrameReader::Status::Failed);
  EXPECT_TRUE(reader.failure().contains(QStringLiteral("digest"))) << reader.failure().toStdString();
}
