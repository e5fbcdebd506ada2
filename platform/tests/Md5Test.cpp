#include "platform/Crypto.h"
#include "platform/Md5.h"

#include <QByteArray>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace platform;

namespace {

QString hexOf(Md5& md5) { return toHex(md5.finish()); }

// RFC 1321's test suite (appendix A.5).
struct Vector {
  QByteArray input;
  const char* md5;
};
const Vector kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

QByteArray randomBytes(std::mt19937& random, size_t size) {
  QByteArray bytes(qsizetype(size), Qt::Uninitialized);
  for (char& c : bytes) c = char(random());
  return bytes;
}

}  // namespace

TEST(Md5, MatchesRfc1321AloneAndSideBySide) {
  for (const Vector& v : kRfc1321) {
    Md5 alone;
    alone.update(v.input.constData(), size_t(v.input.size()));
    EXPECT_EQ(hexOf(alone), QLatin1String(v.md5)) << v.input.constData();
    // One byte at a time, and the digest used again after its end.
    for (const char c : v.input) alone.update(&c, 1);
    EXPECT_EQ(hexOf(alone), QLatin1String(v.md5)) << v.input.constData();
  }
  // Each vector repeated, so that each stream has whole blocks to go through the lanes: every
  // vector in one call, then their tails in a second.
  constexpr int kRepeats = 1000;
  std::vector<Md5> digests(std::size(kRfc1321));
  std::vector<QByteArray> inputs;
  std::vector<Md5Piece> pieces;
  for (size_t i = 0; i < digests.size(); ++i) inputs.push_back(kRfc1321[i].input.repeated(kRepeats));
  for (size_t i = 0; i < digests.size(); ++i)
    pieces.push_back({&digests[i], inputs[i].constData(), size_t(inputs[i].size() / 2)});
  md5Together(pieces.data(), pieces.size());
  for (size_t i = 0; i < digests.size(); ++i) {
    const size_t half = size_t(inputs[i].size() / 2);
    pieces[i] = {&digests[i], inputs[i].constData() + half, size_t(inputs[i].size()) - half};
  }
  md5Together(pieces.data(), pieces.size());
  for (size_t i = 0; i < digests.size(); ++i)
    EXPECT_EQ(hexOf(digests[i]), toHex(md5(inputs[i]))) << kRfc1321[i].input.constData() << " x" << kRepeats;
  // The same vector alone in each lane of a full set, with the lanes starting at other offsets.
  const QByteArray longest = QByteArray(kRfc1321[6].input).repeated(kRepeats);
  std::vector<Md5> same(8);
  pieces.clear();
  for (Md5& d : same) pieces.push_back({&d, longest.constData(), size_t(longest.size())});
  md5Together(pieces.data(), pieces.size());
  for (Md5& d : same) EXPECT_EQ(hexOf(d), toHex(md5(longest)));
}

// Streams of random lengths, read from random offsets (no alignment), fed in random pieces by
// rounds that each take a random set of the streams, so that streams start and end at different
// times and every number of streams side by side, one to more than the widest set of lanes, is
// gone through: each digest equals OpenSSL's of the same bytes.
TEST(Md5, RandomStreamsSideBySideMatchOpenSsl) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    std::mt19937 random(seed);
    const size_t streams = 1 + random() % 13;
    std::vector<QByteArray> buffers;
    std::vector<size_t> offsets, lengths, fed(streams, 0);
    for (size_t i = 0; i < streams; ++i) {
      // Mostly a few blocks to some hundreds, sometimes under one block, now and then 1-2 MB.
      const unsigned kind = random() % 10;
      const size_t length = kind == 0 ? random() % 64 : kind == 9 ? (1 << 20) + random() % (1 << 20) : random() % 40000;
      offsets.push_back(random() % 64);
      lengths.push_back(length);
      buffers.push_back(randomBytes(random, offsets.back() + length));
    }
    std::vector<Md5> digests(streams);
    for (int round = 0; round < 200; ++round) {
      std::vector<Md5Piece> pieces;
      for (size_t i = 0; i < streams; ++i) {
        if (fed[i] == lengths[i] || random() % 4 == 0) continue;
        const size_t left = lengths[i] - fed[i];
        const size_t size = random() % 3 == 0 ? left : std::min<size_t>(left, random() % 9000);
        pieces.push_back({&digests[i], buffers[i].constData() + offsets[i] + fed[i], size});
        fed[i] += size;
      }
      std::shuffle(pieces.begin(), pieces.end(), random);
      md5Together(pieces.data(), pieces.size());
    }
    // What is left goes in one last call.
    std::vector<Md5Piece> pieces;
    for (size_t i = 0; i < streams; ++i)
      pieces.push_back({&digests[i], buffers[i].constData() + offsets[i] + fed[i], lengths[i] - fed[i]});
    md5Together(pieces.data(), pieces.size());
    for (size_t i = 0; i < streams; ++i) {
      const QByteArray bytes = buffers[i].mid(qsizetype(offsets[i]));
      ASSERT_EQ(hexOf(digests[i]), toHex(md5(bytes)))
          << "seed " << seed << ", stream " << i << " of " << streams << ", " << lengths[i] << " bytes";
    }
  }
}

// Every number of streams of one call, each with whole blocks of its own length, so that the
// lanes empty one by one: the ones left go on in narrower lanes, down to the last one alone.
TEST(Md5, StreamsThatEndOneAfterTheOtherInOneCall) {
  std::mt19937 random(7);
  const QByteArray bytes = randomBytes(random, 64 * 400 + 63);
  for (size_t streams = 1; streams <= 20; ++streams) {
    std::vector<Md5> digests(streams);
    std::vector<Md5Piece> pieces;
    for (size_t i = 0; i < streams; ++i)
      pieces.push_back({&digests[i], bytes.constData() + i, 64 * (i * 19 % 23 + 1) + i});
    md5Together(pieces.data(), pieces.size());
    for (size_t i = 0; i < streams; ++i)
      EXPECT_EQ(hexOf(digests[i]), toHex(md5(bytes.mid(qsizetype(i), qsizetype(pieces[i].size)))))
          << "stream " << i << " of " << streams;
  }
}

// Lengths at and around the edges of a block and of the padding (55/56 bytes: the length still
// fits in the last block or needs one more), alone, fed in two pieces split at each edge, and all
// of them side by side in one call: each digest equals OpenSSL's of the same bytes.
TEST(Md5, LengthsAroundBlockEdgesMatchOpenSsl) {
  const size_t kLengths[] = {0,   1,   55,  56,  57,  63,  64,  65,  119,  120,  121,  127,   128,   129,
                             183, 184, 191, 192, 193, 255, 256, 257, 4095, 4096, 4097, 65535, 65536, 65537};
  std::mt19937 random(11);
  const QByteArray bytes = randomBytes(random, 65537 + 64);
  std::vector<Md5> together(std::size(kLengths));
  std::vector<Md5Piece> pieces;
  for (size_t i = 0; i < std::size(kLengths); ++i) {
    const size_t length = kLengths[i];
    // Each at its own offset, so that no two lanes read aligned alike.
    const QByteArray input = bytes.mid(qsizetype(i % 64), qsizetype(length));
    const QString expected = toHex(md5(input));
    Md5 alone;
    alone.update(input.constData(), length);
    EXPECT_EQ(hexOf(alone), expected) << length << " bytes alone";
    for (const size_t split : {size_t(1), size_t(55), size_t(56), size_t(63), size_t(64), size_t(65)}) {
      if (split > length) continue;
      Md5 twoPieces;
      twoPieces.update(input.constData(), split);
      twoPieces.update(input.constData() + split, length - split);
      EXPECT_EQ(hexOf(twoPieces), expected) << length << " bytes split at " << split;
    }
    pieces.push_back({&together[i], bytes.constData() + i % 64, length});
  }
  md5Together(pieces.data(), pieces.size());
  for (size_t i = 0; i < std::size(kLengths); ++i)
    EXPECT_EQ(hexOf(together[i]), toHex(md5(bytes.mid(qsizetype(i % 64), qsizetype(kLengths[i])))))
        << kLengths[i] << " bytes side by side";
}
