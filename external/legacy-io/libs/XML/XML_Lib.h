#pragma once
// The XML parser's life cycle and memory. Every object of the XML layer that uses the parser holds
// an xml::Lib_t: the first one initialises the parser's platform with the layer's memory
// manager, and the platform stays initialised while any of them lives. When the last one goes,
// the platform is terminated only after heavy use (a peak of 10,000,001 bytes or more), so the
// next document starts with a fresh memory manager; after lighter use it is kept for the next
// document.
//
// The memory manager lends blocks of up to 256 bytes from sixteen pools (pool i: chunks of 16*i
// bytes) and larger ones from the heap, counts the bytes lent (chunk sizes, and the heap's usable
// size of each block), and refuses to go beyond a budget of 1,000,000,000 bytes: the refusal is
// the parser's OutOfMemoryException. After a refusal 1,000,000 more bytes are allowed (so the
// parser can unwind and report), until usage falls below 999,000,000 bytes again.

#include "WIN/WIN_Lock.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <xercesc/framework/MemoryManager.hpp>

namespace xercesc_3_2 {
class XMLGrammarPool;
}

namespace xml {

// A lock held only for a few instructions: the parser takes and gives back memory for every
// value it checks, and an operating-system mutex cost a good part of reading a long track. A
// thread that finds it held gives its turn up until it is free.
class SpinLock_t {
 public:
  void lock() {
    if (mHeld.exchange(true, std::memory_order_acquire)) wait();
  }
  void unlock() { mHeld.store(false, std::memory_order_release); }

 private:
  void wait();
  std::atomic<bool> mHeld{false};
};

class MemoryManager_t : public xercesc::MemoryManager {
 public:
  struct Limits_t {
    uint64_t budget = 1'000'000'000;
    uint64_t allowance = 1'000'000;
    uint64_t lowWater = 999'000'000;
  };
  static constexpr size_t kPoolCount = 16;
  static constexpr size_t kLargestChunk = 16 * kPoolCount;

  MemoryManager_t();
  explicit MemoryManager_t(Limits_t limits);
  // Gives every block of every pool back at once, also chunks still lent out.
  ~MemoryManager_t() override;
  MemoryManager_t(const MemoryManager_t&) = delete;
  MemoryManager_t& operator=(const MemoryManager_t&) = delete;

  xercesc::MemoryManager* getExceptionMemoryManager() override;
  void* allocate(XMLSize_t size) override;
  void deallocate(void* p) override;

  uint64_t BytesInUse() const;
  uint64_t Peak() const;
  uint64_t Allowance() const;

 private:
  // The pools' heap: plain new and delete of whole granules (64 KiB, aligned), each granule a
  // pool takes noted in mGranules, so that a released pointer finds its pool with one look-up
  // instead of a search through the blocks of every pool.
  struct BlockAllocator_t;
  class Pool_t;
  static constexpr size_t kGranuleBits = 16;
  // One granule of a pool's block (granule 0, the null page, is never one: it marks a free slot).
  struct Granule_t {
    uintptr_t granule = 0;
    size_t pool = 0;
  };
  [[noreturn]] void refuse();
  bool noteBlock(const char* block, size_t bytes, size_t pool);
  // The pool that lent p, or kPoolCount when p is a heap block.
  size_t poolOf(const void* p) const;
  bool growGranules(size_t needed);

  mutable SpinLock_t mLock;  // held for a pool's or the heap's few instructions
  uint64_t mBytesInUse = 0;
  std::array<std::unique_ptr<Pool_t>, kPoolCount> mPools;
  // Open addressing by granule number: a power of two of slots, at most half of them used.
  std::vector<Granule_t> mGranules;
  size_t mGranulesUsed = 0;
  uint64_t mAllowance = 0;
  uint64_t mPeak = 0;
  Limits_t mLimits;
};

// One use of the parser's platform.
class Lib_t {
 public:
  Lib_t();
  ~Lib_t();
  Lib_t(const Lib_t&) = delete;
  Lib_t& operator=(const Lib_t&) = delete;

  // The memory manager of the initialised platform (null when it is not initialised).
  static MemoryManager_t* Memory();
  // How often the platform has been initialised in this process.
  static uint64_t InitialisationCount();
  static uint64_t InstanceCount();
  static constexpr uint64_t kHeavyPeak = 10'000'001;
  // The grammars kept under the key while the platform stays initialised (schemas are loaded
  // and checked once, not for every document): made by `make` the first time, under a lock, and
  // not kept when it gives none. Only for a caller that holds a Lib_t.
  using MakeGrammars_t = std::function<std::unique_ptr<xercesc::XMLGrammarPool>()>;
  static xercesc::XMLGrammarPool* CachedGrammars(const std::u16string& key, const MakeGrammars_t& make);
};

}  // namespace xml
