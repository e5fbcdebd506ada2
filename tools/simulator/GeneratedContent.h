#pragma once
// Download bodies the simulator makes up instead of reading from disk, so a test or benchmark
// can ask for a file of any size (a gigabyte included) without writing one first. The bytes
// depend on a seed and a version: a 64 KiB pseudo-random pattern repeated, each 64 KiB block
// starting with its own index, so a byte placed at the wrong offset changes the MD5.
// Header-only: the simulator and the tests that check what they received share it.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace simulator {

class GeneratedContent {
 public:
  static constexpr std::uint64_t kBlockSize = 64 * 1024;

  GeneratedContent(std::uint64_t seed, std::uint64_t version) : mSeed(seed ^ (version * 0x9E3779B97F4A7C15ull)) {
    mPattern.resize(kBlockSize);
    std::uint64_t state = mSeed | 1;
    for (std::size_t i = 0; i < mPattern.size(); i += 8) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      std::memcpy(mPattern.data() + i, &state, 8);
    }
  }

  // Fills `out` with the `length` bytes that start at `offset`.
  void fill(std::uint64_t offset, char* out, std::size_t length) const {
    while (length > 0) {
      const std::uint64_t block = offset / kBlockSize;
      const std::uint64_t inBlock = offset % kBlockSize;
      const std::size_t n = std::size_t(std::min<std::uint64_t>(length, kBlockSize - inBlock));
      std::memcpy(out, mPattern.data() + inBlock, n);
      // The first 8 bytes of every block hold the block index mixed with the seed.
      if (inBlock < 8) {
        const std::uint64_t marker = block ^ mSeed;
        unsigned char bytes[8];
        for (int i = 0; i < 8; ++i) bytes[i] = (unsigned char)(marker >> (8 * i));
        const std::size_t m = std::size_t(std::min<std::uint64_t>(n, 8 - inBlock));
        std::memcpy(out, bytes + inBlock, m);
      }
      out += n;
      offset += n;
      length -= n;
    }
  }

 private:
  std::uint64_t mSeed;
  std::vector<char> mPattern;
};

}  // namespace simulator
