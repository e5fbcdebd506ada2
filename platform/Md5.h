#pragma once
// MD5 digests of several streams worked out at once on one core. One stream's MD5 is a chain of
// steps, each waiting on the one before, which leaves most of the core idle; the whole 64-byte
// blocks of several streams go through it side by side instead, one stream in each lane of its
// registers (SSE2 vector registers on x86-64, which every such processor has, and plain ones
// beside them), for two to three times the bytes a core hashes for one stream. A stream alone, or
// the last one left, is hashed on its own. The digests are those of RFC 1321, whichever way they
// were worked out.

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace platform {

class Md5;

// The next bytes of one stream's digest.
struct Md5Piece {
  Md5* digest;
  const void* data;
  std::size_t size;
};

// Feeds each piece to its digest, as update would one piece after the other; a digest appears in
// at most one piece of a call.
void md5Together(Md5Piece* pieces, std::size_t count);

// One stream's MD5, fed piece by piece, alone (update) or beside others (md5Together).
class Md5 {
 public:
  Md5() { reset(); }
  void update(const void* data, std::size_t size);
  // The 16-byte digest of everything fed so far; the digest then starts again, empty.
  QByteArray finish();

 private:
  friend void md5Together(Md5Piece* pieces, std::size_t count);
  void reset();
  // Takes the bytes that complete the block begun by the last piece, and hashes that block; then
  // `data` and `size` are what is left of the piece.
  void completeBlock(const unsigned char*& data, std::size_t& size);
  // Keeps the last bytes of a piece (fewer than a block) for the next piece.
  void keepTail(const unsigned char* data, std::size_t size);

  uint32_t mState[4];
  uint64_t mLength;  // bytes fed
  unsigned char mTail[64];
};

}  // namespace platform
