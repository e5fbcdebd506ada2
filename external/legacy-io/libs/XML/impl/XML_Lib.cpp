#include "XML/XML_Lib.h"

#include "XML/XML_Exception.h"

#include <algorithm>
#include <boost/pool/pool.hpp>
#include <malloc.h>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <xercesc/framework/XMLGrammarPool.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

namespace xml {

namespace {

// The manager and pool that are taking a chunk on this thread: a pool asks its allocator for a
// new block only from inside MemoryManager_t::allocate, which names itself here first when the
// pool has no free chunk left.
thread_local MemoryManager_t* tGrowingManager = nullptr;
thread_local size_t tGrowingPool = 0;

constexpr size_t kGranuleBytes = size_t(1) << 16;
// Blocks double in size, so no pool ever holds more than a few dozen; the first blocks of all
// pools take a few hundred granules.
constexpr size_t kGranuleSlotsReserved = 1024;

size_t granuleSlot(uintptr_t granule, size_t slots) {
  return size_t((granule * 0x9E3779B97F4A7C15ull) >> 32) & (slots - 1);
}

}  // namespace

struct MemoryManager_t::BlockAllocator_t {
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;

  // Whole granules, so that no other block shares one with the pool.
  static char* malloc(size_type bytes) {
    const size_t rounded = (bytes + kGranuleBytes - 1) & ~(kGranuleBytes - 1);
    auto* block = static_cast<char*>(::operator new[](rounded, std::align_val_t(kGranuleBytes), std::nothrow));
    if (block && tGrowingManager && !tGrowingManager->noteBlock(block, rounded, tGrowingPool)) {
      ::operator delete[](block, std::align_val_t(kGranuleBytes));
      return nullptr;
    }
    return block;
  }
  static void free(char* block) { ::operator delete[](block, std::align_val_t(kGranuleBytes)); }
};

class MemoryManager_t::Pool_t : public boost::pool<BlockAllocator_t> {
 public:
  using boost::pool<BlockAllocator_t>::pool;
  // Whether the next chunk needs a new block.
  bool Spent() const { return this->store().empty(); }
};

MemoryManager_t::MemoryManager_t() : MemoryManager_t(Limits_t{}) {}

MemoryManager_t::MemoryManager_t(Limits_t limits) : mGranules(kGranuleSlotsReserved), mLimits(limits) {
  for (size_t i = 0; i < kPoolCount; ++i) mPools[i] = std::make_unique<Pool_t>(16 * (i + 1), 4096, 0);
}

bool MemoryManager_t::growGranules(size_t needed) {
  size_t slots = mGranules.size();
  while (2 * needed > slots) slots *= 2;
  if (slots == mGranules.size()) return true;
  try {
    std::vector<Granule_t> grown(slots);
    for (const Granule_t& entry : mGranules) {
      if (!entry.granule) continue;
      size_t i = granuleSlot(entry.granule, slots);
      while (grown[i].granule) i = (i + 1) & (slots - 1);
      grown[i] = entry;
    }
    mGranules.swap(grown);
  } catch (const std::bad_alloc&) {
    return false;  // the pool sees a refused block
  }
  return true;
}

bool MemoryManager_t::noteBlock(const char* block, size_t bytes, size_t pool) {
  const uintptr_t first = reinterpret_cast<uintptr_t>(block) >> kGranuleBits;
  const size_t count = bytes >> kGranuleBits;
  if (!growGranules(mGranulesUsed + count)) return false;
  const size_t mask = mGranules.size() - 1;
  for (uintptr_t granule = first; granule < first + count; ++granule) {
    size_t i = granuleSlot(granule, mGranules.size());
    while (mGranules[i].granule) i = (i + 1) & mask;
    mGranules[i] = Granule_t{granule, pool};
  }
  mGranulesUsed += count;
  return true;
}

void SpinLock_t::wait() {
  do {
    while (mHeld.load(std::memory_order_relaxed)) std::this_thread::yield();
  } while (mHeld.exchange(true, std::memory_order_acquire));
}

size_t MemoryManager_t::poolOf(const void* p) const {
  const uintptr_t granule = reinterpret_cast<uintptr_t>(p) >> kGranuleBits;
  const size_t mask = mGranules.size() - 1;
  for (size_t i = granuleSlot(granule, mGranules.size()); mGranules[i].granule; i = (i + 1) & mask)
    if (mGranules[i].granule == granule) return mGranules[i].pool;
  return kPoolCount;
}

MemoryManager_t::~MemoryManager_t() = default;  // each pool frees all its blocks

xercesc::MemoryManager* MemoryManager_t::getExceptionMemoryManager() {
  return xercesc::XMLPlatformUtils::fgMemoryManager;
}

void MemoryManager_t::refuse() {
  mAllowance = mLimits.allowance;
  throw xercesc::OutOfMemoryException();
}

void* MemoryManager_t::allocate(XMLSize_t size) {
  const std::lock_guard<SpinLock_t> guard(mLock);
  if (mBytesInUse > mLimits.budget + mAllowance) refuse();
  if (mBytesInUse < mLimits.lowWater) mAllowance = 0;
  void* block = nullptr;
  if (size <= kLargestChunk) {
    const size_t index = size == 0 ? 0 : (size - 1) / 16;
    Pool_t& pool = *mPools[index];
    if (pool.Spent()) {
      tGrowingManager = this;
      tGrowingPool = index;
      block = pool.malloc();
      tGrowingManager = nullptr;
    } else {
      block = pool.malloc();
    }
    if (!block) refuse();
    mBytesInUse += 16 * (index + 1);
  } else {
    block = std::malloc(size);
    if (!block) refuse();
    mBytesInUse += ::malloc_usable_size(block);
  }
  if (mBytesInUse > mPeak) mPeak = mBytesInUse;
  return block;
}

void MemoryManager_t::deallocate(void* p) {
  if (!p) return;
  const std::lock_guard<SpinLock_t> guard(mLock);
  const size_t pool = poolOf(p);
  if (pool < kPoolCount) {
    mPools[pool]->free(p);
    mBytesInUse -= 16 * (pool + 1);
    return;
  }
  mBytesInUse -= ::malloc_usable_size(p);
  std::free(p);
}

uint64_t MemoryManager_t::BytesInUse() const {
  const std::lock_guard<SpinLock_t> guard(mLock);
  return mBytesInUse;
}

uint64_t MemoryManager_t::Peak() const {
  const std::lock_guard<SpinLock_t> guard(mLock);
  return mPeak;
}

uint64_t MemoryManager_t::Allowance() const {
  const std::lock_guard<SpinLock_t> guard(mLock);
  return mAllowance;
}

namespace {

// The initialised platform: a memory manager that initialises the parser with itself and
// terminates it when it goes.
// The DOM heap of each parsed document: nodes, attribute maps and text buffers up to 4 KiB are
// carved from blocks of 16 KiB growing to 128 KiB, which the memory manager lends and the budget
// counts (Xerces' own sizes). A manager call for every DOM object made a large document slower to
// build and larger.
constexpr XMLSize_t kInitialDomHeap = 16384;
constexpr XMLSize_t kLargestDomHeapBlock = 131072;
constexpr XMLSize_t kLargestDomSubAllocation = 4096;

class ParserLibWrapper_t : public MemoryManager_t {
 public:
  ParserLibWrapper_t() {
    xercesc::XMLPlatformUtils::Initialize(kInitialDomHeap, kLargestDomHeapBlock, kLargestDomSubAllocation,
                                          xercesc::XMLUni::fgXercescDefaultLocale, nullptr, nullptr, this);
  }
  ~ParserLibWrapper_t() override {
    try {
      grammars.clear();  // their memory is the platform's
      xercesc::XMLPlatformUtils::Terminate();
    } catch (...) {}
  }
  std::mutex grammarLock;
  std::map<std::u16string, std::unique_ptr<xercesc::XMLGrammarPool>> grammars;
};

struct LibState_t {
  win::CriticalSection_t lock;
  uint64_t instances = 0;
  uint64_t initialisations = 0;
  std::unique_ptr<ParserLibWrapper_t> wrapper;
};

LibState_t& state() {
  static LibState_t* s = new LibState_t;  // lives until the program ends
  return *s;
}

}  // namespace

Lib_t::Lib_t() {
  LibState_t& s = state();
  win::SmartCriticalSection_t guard(s.lock);
  if (s.instances == 0 && !s.wrapper) {
    try {
      s.wrapper = std::make_unique<ParserLibWrapper_t>();
      ++s.initialisations;
    } catch (const xercesc::XMLException& e) {
      ConvertXmlException(e, L"");
    }
  }
  ++s.instances;
}

Lib_t::~Lib_t() {
  LibState_t& s = state();
  win::SmartCriticalSection_t guard(s.lock);
  --s.instances;
  if (s.instances == 0 && s.wrapper && s.wrapper->Peak() >= kHeavyPeak) s.wrapper.reset();
}

MemoryManager_t* Lib_t::Memory() {
  LibState_t& s = state();
  win::SmartCriticalSection_t guard(s.lock);
  return s.wrapper.get();
}

uint64_t Lib_t::InitialisationCount() {
  LibState_t& s = state();
  win::SmartCriticalSection_t guard(s.lock);
  return s.initialisations;
}

xercesc::XMLGrammarPool* Lib_t::CachedGrammars(const std::u16string& key, const MakeGrammars_t& make) {
  ParserLibWrapper_t* wrapper = nullptr;
  {
    LibState_t& s = state();
    win::SmartCriticalSection_t guard(s.lock);
    wrapper = s.wrapper.get();
  }
  if (!wrapper) return nullptr;
  const std::lock_guard<std::mutex> guard(wrapper->grammarLock);
  auto found = wrapper->grammars.find(key);
  if (found != wrapper->grammars.end()) return found->second.get();
  std::unique_ptr<xercesc::XMLGrammarPool> made = make();
  if (!made) return nullptr;
  return wrapper->grammars.emplace(key, std::move(made)).first->second.get();
}

uint64_t Lib_t::InstanceCount() {
  LibState_t& s = state();
  win::SmartCriticalSection_t guard(s.lock);
  return s.instances;
}

}  // namespace xml
