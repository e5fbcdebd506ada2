#include "core/IPC/IPCAuthDelegate.h"

#include "core/IPC/IPCSettings.h"

#include <QtEndian>
#include <array>
#include <cstring>
#include <utility>

// Every IPC frame is signed and checked, so the digest is on the path of every call. HMAC-MD5
// is worked out here with MD5 of our own: the states after the key padded with the inner and
// the outer constant (RFC 2104) are made once per key and copied for each frame, so a frame
// costs two MD5 blocks for a short message and nothing is allocated. (Qt's HMAC sets up the
// key and two hashes anew each time, about four times the work; the crypto library would be
// loaded and set up at start and kept resident for this alone.)
namespace {

constexpr int kBlockSize = 64;

class Md5 {
 public:
  void update(const unsigned char* data, size_t size) {
    if (size == 0) return;
    mLength += size;
    if (mUsed > 0) {
      const size_t take = std::min(size, size_t(kBlockSize) - mUsed);
      std::memcpy(mBlock + mUsed, data, take);
      mUsed += take;
      data += take;
      size -= take;
      if (mUsed < size_t(kBlockSize)) return;
      compress(mBlock);
      mUsed = 0;
    }
    for (; size >= size_t(kBlockSize); data += kBlockSize, size -= kBlockSize) compress(data);
    if (size > 0) std::memcpy(mBlock, data, size);
    mUsed = size;
  }

  // The digest of this state (a whole number of blocks taken) followed by `parts`, when they
  // fit with the padding in one block (at most 55 bytes): one compression on a copy of the
  // state, nothing else copied. False, with nothing done, when they do not fit.
  template <class Parts>
  bool finishShort(const Parts& parts, unsigned char out[16]) const {
    if (mUsed != 0) return false;
    size_t total = 0;
    for (const QByteArrayView& part : parts) total += size_t(part.size());
    if (total > size_t(kBlockSize) - 9) return false;
    unsigned char block[kBlockSize];
    size_t at = 0;
    for (const QByteArrayView& part : parts) {
      if (part.isEmpty()) continue;
      std::memcpy(block + at, part.data(), size_t(part.size()));
      at += size_t(part.size());
    }
    block[at++] = 0x80;
    std::memset(block + at, 0, size_t(kBlockSize) - 8 - at);
    qToLittleEndian(quint64((mLength + total) * 8), block + kBlockSize - 8);
    quint32 state[4] = {mState[0], mState[1], mState[2], mState[3]};
    compress(state, block);
    for (int i = 0; i < 4; ++i) qToLittleEndian(state[i], out + 4 * i);
    return true;
  }

  void finish(unsigned char out[16]) {
    // The padding (a one bit, zeros) and the length in bits, written into the last block(s).
    const quint64 bits = mLength * 8;
    mBlock[mUsed++] = 0x80;
    if (mUsed > size_t(kBlockSize) - 8) {
      std::memset(mBlock + mUsed, 0, size_t(kBlockSize) - mUsed);
      compress(mBlock);
      mUsed = 0;
    }
    std::memset(mBlock + mUsed, 0, size_t(kBlockSize) - 8 - mUsed);
    qToLittleEndian(bits, mBlock + kBlockSize - 8);
    compress(mBlock);
    for (int i = 0; i < 4; ++i) qToLittleEndian(mState[i], out + 4 * i);
  }

 private:
  static quint32 rotate(quint32 x, int by) { return (x << by) | (x >> (32 - by)); }

  static constexpr std::array<quint32, 64> kSines = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
      0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
      0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
      0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
      0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
      0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
      0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
      0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
  static constexpr std::array<int, 16> kShifts = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

  // Step i of the 64, its round's function, word, sine and shift known when compiled.
  template <int i>
  [[gnu::always_inline]] static void step(quint32& a, quint32& b, quint32& c, quint32& d, const quint32* words) {
    constexpr int round = i / 16;
    constexpr int word = round == 0 ? i : round == 1 ? (5 * i + 1) % 16 : round == 2 ? (3 * i + 5) % 16 : (7 * i) % 16;
    constexpr int shift = kShifts[size_t(round * 4 + i % 4)];
    const quint32 f = round == 0   ? (b & c) | (~b & d)
                      : round == 1 ? (d & b) | (~d & c)
                      : round == 2 ? b ^ c ^ d
                                   : c ^ (b | ~d);
    const quint32 next = b + rotate(a + f + kSines[size_t(i)] + words[word], shift);
    a = d;
    d = c;
    c = b;
    b = next;
  }

  template <int... i>
  [[gnu::always_inline]] static void steps(quint32& a, quint32& b, quint32& c, quint32& d, const quint32* words,
                                           std::integer_sequence<int, i...>) {
    (step<i>(a, b, c, d, words), ...);
  }

  static void compress(quint32 state[4], const unsigned char* block) {
    quint32 words[16];
    for (int i = 0; i < 16; ++i) words[i] = qFromLittleEndian<quint32>(block + 4 * i);
    quint32 a = state[0], b = state[1], c = state[2], d = state[3];
    steps(a, b, c, d, words, std::make_integer_sequence<int, 64>());
    state[0] += a, state[1] += b, state[2] += c, state[3] += d;
  }
  void compress(const unsigned char* block) { compress(mState, block); }

  quint32 mState[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  quint64 mLength = 0;
  unsigned char mBlock[kBlockSize] = {};
  size_t mUsed = 0;
};

const unsigned char* bytes(const char* data) { return reinterpret_cast<const unsigned char*>(data); }

}  // namespace

struct IPCAuthDelegate::Prepared {
  Md5 inner;
  Md5 outer;

  explicit Prepared(const QByteArray& key) {
    unsigned char padded[kBlockSize] = {};
    if (key.size() > kBlockSize) {
      Md5 digest;
      digest.update(bytes(key.constData()), size_t(key.size()));
      digest.finish(padded);
    } else {
      std::memcpy(padded, key.constData(), size_t(key.size()));
    }
    unsigned char pad[kBlockSize];
    for (int i = 0; i < kBlockSize; ++i) pad[i] = padded[i] ^ 0x36;
    inner.update(pad, kBlockSize);
    for (int i = 0; i < kBlockSize; ++i) pad[i] = padded[i] ^ 0x5c;
    outer.update(pad, kBlockSize);
  }

  template <class Components>
  void sign(const Components& components, unsigned char* out) const {
    // Most frames are short: their inner and outer hashes take one block each.
    unsigned char innerShort[kDigestSize];
    if (inner.finishShort(components, innerShort)) {
      const std::array<QByteArrayView, 1> digest{
          QByteArrayView(reinterpret_cast<const char*>(innerShort), kDigestSize)};
      outer.finishShort(digest, out);
      return;
    }
    Md5 message = inner;
    for (const QByteArrayView& component : components)
      message.update(bytes(component.data()), size_t(component.size()));
    finishOuter(message, out);
  }

  template <class Components>
  bool check(const Components& components, QByteArrayView data) const {
    if (data.size() != kDigestSize) return false;
    unsigned char digest[kDigestSize];
    sign(components, digest);
    return equalDigests(digest, data);
  }

  // The outer hash over the finished inner one.
  void finishOuter(Md5 message, unsigned char* out) const {
    unsigned char innerDigest[kDigestSize];
    message.finish(innerDigest);
    Md5 keyed = outer;
    keyed.update(innerDigest, kDigestSize);
    keyed.finish(out);
  }

  static bool equalDigests(const unsigned char* digest, QByteArrayView data) {
    if (data.size() != kDigestSize) return false;
    // Every byte is looked at whatever the earlier ones were (time that does not tell where a
    // forged digest first differs).
    volatile unsigned char difference = 0;
    for (int i = 0; i < kDigestSize; ++i) difference = difference | (digest[i] ^ bytes(data.data())[i]);
    return difference == 0;
  }
};

struct IPCAuthDelegate::Running::State {
  std::shared_ptr<const Prepared> prepared;
  Md5 message;
};

IPCAuthDelegate::Running::Running(std::unique_ptr<State> state) : mState(std::move(state)) {}
IPCAuthDelegate::Running::~Running() = default;
IPCAuthDelegate::Running::Running(Running&&) noexcept = default;
IPCAuthDelegate::Running& IPCAuthDelegate::Running::operator=(Running&&) noexcept = default;

void IPCAuthDelegate::Running::add(QByteArrayView data) {
  mState->message.update(bytes(data.data()), size_t(data.size()));
}

bool IPCAuthDelegate::Running::matches(QByteArrayView data) const {
  unsigned char digest[kDigestSize];
  mState->prepared->finishOuter(mState->message, digest);
  return Prepared::equalDigests(digest, data);
}

IPCAuthDelegate::Running IPCAuthDelegate::startDigest() const {
  return Running(std::make_unique<Running::State>(Running::State{mPrepared, mPrepared->inner}));
}

IPCAuthDelegate::IPCAuthDelegate() : IPCAuthDelegate(IPCSettings::fromUserDefaults().key) {}

IPCAuthDelegate::IPCAuthDelegate(const QByteArray& key) : mPrepared(std::make_shared<const Prepared>(key)) {}

void IPCAuthDelegate::writeDigest(std::initializer_list<QByteArrayView> components, char* out) const {
  mPrepared->sign(components, reinterpret_cast<unsigned char*>(out));
}

QByteArray IPCAuthDelegate::authenticationDataForComponents(std::initializer_list<QByteArrayView> components) const {
  QByteArray digest(kDigestSize, Qt::Uninitialized);
  writeDigest(components, digest.data());
  return digest;
}

QByteArray IPCAuthDelegate::authenticationDataForComponents(const QList<QByteArrayView>& components) const {
  QByteArray digest(kDigestSize, Qt::Uninitialized);
  mPrepared->sign(components, reinterpret_cast<unsigned char*>(digest.data()));
  return digest;
}

bool IPCAuthDelegate::authenticateComponents(std::initializer_list<QByteArrayView> components,
                                             QByteArrayView data) const {
  return mPrepared->check(components, data);
}

bool IPCAuthDelegate::authenticateComponents(const QList<QByteArrayView>& components, QByteArrayView data) const {
  return mPrepared->check(components, data);
}
