#include "platform/Md5.h"

#include <algorithm>
#include <cstring>
#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

// The block function is written once over `V`, a register type of kLanes lanes, each lane one
// stream's state and blocks: `load`/`store` of kLanes words; `set1`; `add`, `bitAnd`, `bitOr`,
// `bitXor`, `andNot(x, y)` (~x & y), `rotl<s>`; `words(lanes, w)`, which puts word j of each
// lane's next block into w[j] (lane i in element i); `opaque(x)`, x itself, as a value the compiler
// cannot see into. A step's sums that do not wait for its newest word go through `opaque`: left
// alone, the compiler regroups the vector adds (they are associative) so that one more of them
// waits for that word, a cycle more on every step's chain (a tenth of the lanes' speed).

// One lane in a plain register: the stream alone.
struct OneLane {
  using Reg = uint32_t;
  static constexpr int kLanes = 1;
  static Reg load(const uint32_t* p) { return *p; }
  static void store(uint32_t* p, Reg x) { *p = x; }
  static Reg set1(uint32_t x) { return x; }
  static Reg add(Reg x, Reg y) { return x + y; }
  static Reg bitAnd(Reg x, Reg y) { return x & y; }
  static Reg bitOr(Reg x, Reg y) { return x | y; }
  static Reg bitXor(Reg x, Reg y) { return x ^ y; }
  static Reg andNot(Reg x, Reg y) { return ~x & y; }
  static Reg opaque(Reg x) { return x; }
  template <int S>
  static Reg rotl(Reg x) {
    return (x << S) | (x >> (32 - S));
  }
  // Little-endian words, whatever the processor's order (a plain load where it is the same).
  static void words(const unsigned char** lanes, Reg* w) {
    const unsigned char* p = lanes[0];
    for (int j = 0; j < 16; ++j, p += 4)
      w[j] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
};

// The lanes of two register types side by side (X's first, then Y's), each step worked in both:
// a vector register and a plain one run on different units of the core at the same time.
template <class X, class Y>
struct Pair {
  struct Reg {
    typename X::Reg x;
    typename Y::Reg y;
  };
  static constexpr int kLanes = X::kLanes + Y::kLanes;
  static Reg load(const uint32_t* p) { return {X::load(p), Y::load(p + X::kLanes)}; }
  static void store(uint32_t* p, Reg r) {
    X::store(p, r.x);
    Y::store(p + X::kLanes, r.y);
  }
  static Reg set1(uint32_t v) { return {X::set1(v), Y::set1(v)}; }
  static Reg add(Reg a, Reg b) { return {X::add(a.x, b.x), Y::add(a.y, b.y)}; }
  static Reg bitAnd(Reg a, Reg b) { return {X::bitAnd(a.x, b.x), Y::bitAnd(a.y, b.y)}; }
  static Reg bitOr(Reg a, Reg b) { return {X::bitOr(a.x, b.x), Y::bitOr(a.y, b.y)}; }
  static Reg bitXor(Reg a, Reg b) { return {X::bitXor(a.x, b.x), Y::bitXor(a.y, b.y)}; }
  static Reg andNot(Reg a, Reg b) { return {X::andNot(a.x, b.x), Y::andNot(a.y, b.y)}; }
  static Reg opaque(Reg a) { return {X::opaque(a.x), Y::opaque(a.y)}; }
  template <int S>
  static Reg rotl(Reg a) {
    return {X::template rotl<S>(a.x), Y::template rotl<S>(a.y)};
  }
  static void words(const unsigned char** lanes, Reg* w) {
    typename X::Reg wx[16];
    typename Y::Reg wy[16];
    X::words(lanes, wx);
    Y::words(lanes + X::kLanes, wy);
    for (int j = 0; j < 16; ++j) w[j] = {wx[j], wy[j]};
  }
};

// RFC 1321's table: the integer part of 2^32 * |sin(i + 1)|.
inline constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// One step of each round. The words of the oldest state (a), the message and the table are added
// first, off the newest word's (b) path; G's two halves are disjoint, so added one at a time.
template <class V, int S>
inline typename V::Reg stepF(typename V::Reg a, typename V::Reg b, typename V::Reg c, typename V::Reg d,
                             typename V::Reg wt) {
  const typename V::Reg f = V::bitXor(d, V::bitAnd(b, V::bitXor(c, d)));
  return V::add(b, V::template rotl<S>(V::add(V::opaque(V::add(a, wt)), f)));
}
template <class V, int S>
inline typename V::Reg stepG(typename V::Reg a, typename V::Reg b, typename V::Reg c, typename V::Reg d,
                             typename V::Reg wt) {
  const typename V::Reg early = V::opaque(V::add(V::add(a, wt), V::andNot(d, c)));
  return V::add(b, V::template rotl<S>(V::add(early, V::bitAnd(b, d))));
}
template <class V, int S>
inline typename V::Reg stepH(typename V::Reg a, typename V::Reg b, typename V::Reg c, typename V::Reg d,
                             typename V::Reg wt) {
  return V::add(b, V::template rotl<S>(V::add(V::opaque(V::add(a, wt)), V::bitXor(b, V::opaque(V::bitXor(c, d))))));
}
template <class V, int S>
inline typename V::Reg stepI(typename V::Reg a, typename V::Reg b, typename V::Reg c, typename V::Reg d,
                             typename V::Reg wt) {
  const typename V::Reg notD = V::bitXor(d, V::set1(0xffffffffu));
  return V::add(b, V::template rotl<S>(V::add(V::opaque(V::add(a, wt)), V::bitXor(c, V::bitOr(b, notD)))));
}

// Runs `count` blocks through every lane: `state` holds a, b, c, d, kLanes words each; lane i
// reads its blocks from lanes[i] on, moving on by strides[i] bytes a block (0 for a lane with no
// stream, which reads the same block over and over).
template <class V>
inline void blocks(uint32_t* state, const unsigned char** lanes, const size_t* strides, size_t count) {
  using R = typename V::Reg;
  constexpr int L = V::kLanes;
  R a = V::load(state), b = V::load(state + L), c = V::load(state + 2 * L), d = V::load(state + 3 * L);
  for (size_t n = 0; n < count; ++n) {
    R w[16];
    V::words(lanes, w);
    for (int i = 0; i < L; ++i) lanes[i] += strides[i];
    const R a0 = a, b0 = b, c0 = c, d0 = d;
    const auto wt = [&w](int k, int i) { return V::add(w[k], V::set1(kSine[i])); };
    // Round 1: words in order.
    a = stepF<V, 7>(a, b, c, d, wt(0, 0));
    d = stepF<V, 12>(d, a, b, c, wt(1, 1));
    c = stepF<V, 17>(c, d, a, b, wt(2, 2));
    b = stepF<V, 22>(b, c, d, a, wt(3, 3));
    a = stepF<V, 7>(a, b, c, d, wt(4, 4));
    d = stepF<V, 12>(d, a, b, c, wt(5, 5));
    c = stepF<V, 17>(c, d, a, b, wt(6, 6));
    b = stepF<V, 22>(b, c, d, a, wt(7, 7));
    a = stepF<V, 7>(a, b, c, d, wt(8, 8));
    d = stepF<V, 12>(d, a, b, c, wt(9, 9));
    c = stepF<V, 17>(c, d, a, b, wt(10, 10));
    b = stepF<V, 22>(b, c, d, a, wt(11, 11));
    a = stepF<V, 7>(a, b, c, d, wt(12, 12));
    d = stepF<V, 12>(d, a, b, c, wt(13, 13));
    c = stepF<V, 17>(c, d, a, b, wt(14, 14));
    b = stepF<V, 22>(b, c, d, a, wt(15, 15));
    // Round 2: word (1 + 5i) mod 16.
    a = stepG<V, 5>(a, b, c, d, wt(1, 16));
    d = stepG<V, 9>(d, a, b, c, wt(6, 17));
    c = stepG<V, 14>(c, d, a, b, wt(11, 18));
    b = stepG<V, 20>(b, c, d, a, wt(0, 19));
    a = stepG<V, 5>(a, b, c, d, wt(5, 20));
    d = stepG<V, 9>(d, a, b, c, wt(10, 21));
    c = stepG<V, 14>(c, d, a, b, wt(15, 22));
    b = stepG<V, 20>(b, c, d, a, wt(4, 23));
    a = stepG<V, 5>(a, b, c, d, wt(9, 24));
    d = stepG<V, 9>(d, a, b, c, wt(14, 25));
    c = stepG<V, 14>(c, d, a, b, wt(3, 26));
    b = stepG<V, 20>(b, c, d, a, wt(8, 27));
    a = stepG<V, 5>(a, b, c, d, wt(13, 28));
    d = stepG<V, 9>(d, a, b, c, wt(2, 29));
    c = stepG<V, 14>(c, d, a, b, wt(7, 30));
    b = stepG<V, 20>(b, c, d, a, wt(12, 31));
    // Round 3: word (5 + 3i) mod 16.
    a = stepH<V, 4>(a, b, c, d, wt(5, 32));
    d = stepH<V, 11>(d, a, b, c, wt(8, 33));
    c = stepH<V, 16>(c, d, a, b, wt(11, 34));
    b = stepH<V, 23>(b, c, d, a, wt(14, 35));
    a = stepH<V, 4>(a, b, c, d, wt(1, 36));
    d = stepH<V, 11>(d, a, b, c, wt(4, 37));
    c = stepH<V, 16>(c, d, a, b, wt(7, 38));
    b = stepH<V, 23>(b, c, d, a, wt(10, 39));
    a = stepH<V, 4>(a, b, c, d, wt(13, 40));
    d = stepH<V, 11>(d, a, b, c, wt(0, 41));
    c = stepH<V, 16>(c, d, a, b, wt(3, 42));
    b = stepH<V, 23>(b, c, d, a, wt(6, 43));
    a = stepH<V, 4>(a, b, c, d, wt(9, 44));
    d = stepH<V, 11>(d, a, b, c, wt(12, 45));
    c = stepH<V, 16>(c, d, a, b, wt(15, 46));
    b = stepH<V, 23>(b, c, d, a, wt(2, 47));
    // Round 4: word 7i mod 16.
    a = stepI<V, 6>(a, b, c, d, wt(0, 48));
    d = stepI<V, 10>(d, a, b, c, wt(7, 49));
    c = stepI<V, 15>(c, d, a, b, wt(14, 50));
    b = stepI<V, 21>(b, c, d, a, wt(5, 51));
    a = stepI<V, 6>(a, b, c, d, wt(12, 52));
    d = stepI<V, 10>(d, a, b, c, wt(3, 53));
    c = stepI<V, 15>(c, d, a, b, wt(10, 54));
    b = stepI<V, 21>(b, c, d, a, wt(1, 55));
    a = stepI<V, 6>(a, b, c, d, wt(8, 56));
    d = stepI<V, 10>(d, a, b, c, wt(15, 57));
    c = stepI<V, 15>(c, d, a, b, wt(6, 58));
    b = stepI<V, 21>(b, c, d, a, wt(13, 59));
    a = stepI<V, 6>(a, b, c, d, wt(4, 60));
    d = stepI<V, 10>(d, a, b, c, wt(11, 61));
    c = stepI<V, 15>(c, d, a, b, wt(2, 62));
    b = stepI<V, 21>(b, c, d, a, wt(9, 63));
    a = V::add(a, a0);
    b = V::add(b, b0);
    c = V::add(c, c0);
    d = V::add(d, d0);
  }
  V::store(state, a);
  V::store(state + L, b);
  V::store(state + 2 * L, c);
  V::store(state + 3 * L, d);
}

#if defined(__x86_64__)
// Four lanes in an SSE2 register, which every x86-64 processor has.
struct Sse2Lanes {
  using Reg = __m128i;
  static constexpr int kLanes = 4;
  static Reg load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store(uint32_t* p, Reg x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }
  static Reg set1(uint32_t x) { return _mm_set1_epi32(int(x)); }
  static Reg add(Reg x, Reg y) { return _mm_add_epi32(x, y); }
  static Reg bitAnd(Reg x, Reg y) { return _mm_and_si128(x, y); }
  static Reg bitOr(Reg x, Reg y) { return _mm_or_si128(x, y); }
  static Reg bitXor(Reg x, Reg y) { return _mm_xor_si128(x, y); }
  static Reg andNot(Reg x, Reg y) { return _mm_andnot_si128(x, y); }
  static Reg opaque(Reg x) {
    asm("" : "+x"(x));  // no instruction: the register as it is
    return x;
  }
  template <int S>
  static Reg rotl(Reg x) {
    return _mm_or_si128(_mm_slli_epi32(x, S), _mm_srli_epi32(x, 32 - S));
  }
  // Four words of each lane at a time, turned so that each register holds one word of every lane.
  static void words(const unsigned char** lanes, Reg* w) {
    for (int q = 0; q < 4; ++q) {
      const Reg r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes[0]) + q);
      const Reg r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes[1]) + q);
      const Reg r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes[2]) + q);
      const Reg r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes[3]) + q);
      const Reg t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
      const Reg t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
      w[4 * q] = _mm_unpacklo_epi64(t0, t1);
      w[4 * q + 1] = _mm_unpackhi_epi64(t0, t1);
      w[4 * q + 2] = _mm_unpacklo_epi64(t2, t3);
      w[4 * q + 3] = _mm_unpackhi_epi64(t2, t3);
    }
  }
};
#endif

void blocksAlone(uint32_t* state, const unsigned char* data, size_t count) {
  const unsigned char* lanes[1] = {data};
  const size_t strides[1] = {64};
  blocks<OneLane>(state, lanes, strides, count);
}

// The whole blocks of one piece.
struct Job {
  uint32_t* state;
  const unsigned char* data;
  size_t blocks;
};

void runJobs(Job* jobs, size_t count);

// Runs the jobs through V's lanes: each lane takes the next job waiting when its own is done, and
// all of them run as many blocks as the shortest has left. A lane with no job hashes a block of
// zeros into a state of its own. Once no job waits and a lane is done, the jobs left go on in the
// lanes that fit their number.
template <class V>
void runLanes(Job* jobs, size_t count) {
  constexpr int L = V::kLanes;
  static constexpr unsigned char kIdle[64] = {};
  uint32_t state[4 * L] = {};
  const unsigned char* at[L];
  size_t strides[L];
  size_t left[L];
  Job* owner[L];
  for (int i = 0; i < L; ++i) {
    at[i] = kIdle;
    strides[i] = 0;
    left[i] = 0;
    owner[i] = nullptr;
  }
  size_t next = 0;
  for (;;) {
    for (int i = 0; i < L && next < count; ++i) {
      if (owner[i]) continue;
      Job& job = jobs[next++];
      owner[i] = &job;
      at[i] = job.data;
      strides[i] = 64;
      left[i] = job.blocks;
      for (int w = 0; w < 4; ++w) state[w * L + i] = job.state[w];
    }
    size_t run = SIZE_MAX;
    for (int i = 0; i < L; ++i)
      if (owner[i]) run = std::min(run, left[i]);
    blocks<V>(state, at, strides, run);
    bool freed = false;
    for (int i = 0; i < L; ++i) {
      if (!owner[i] || (left[i] -= run) > 0) continue;
      for (int w = 0; w < 4; ++w) owner[i]->state[w] = state[w * L + i];
      owner[i] = nullptr;
      at[i] = kIdle;
      strides[i] = 0;
      freed = true;
    }
    if (!freed || next < count) continue;
    Job rest[L];
    size_t restCount = 0;
    for (int i = 0; i < L; ++i) {
      if (!owner[i]) continue;
      for (int w = 0; w < 4; ++w) owner[i]->state[w] = state[w * L + i];
      rest[restCount++] = {owner[i]->state, at[i], left[i]};
    }
    return runJobs(rest, restCount);
  }
}

// Picks the lanes for `count` jobs: side by side in plain registers for two (the core runs both
// at once), in an SSE2 register for three or four, one more beside it in a plain register for
// five, two SSE2 registers for more (on a processor whose AVX2 runs each 256-bit operation as two
// 128-bit ones, as the AMD EPYC of the first generation does, two SSE2 registers run eight lanes
// faster than one AVX2 register).
void runJobs(Job* jobs, size_t count) {
  if (count == 0) return;
  if (count == 1) return blocksAlone(jobs[0].state, jobs[0].data, jobs[0].blocks);
#if defined(__x86_64__)
  if (count == 2) return runLanes<Pair<OneLane, OneLane>>(jobs, count);
  if (count <= 4) return runLanes<Sse2Lanes>(jobs, count);
  if (count == 5) return runLanes<Pair<Sse2Lanes, OneLane>>(jobs, count);
  return runLanes<Pair<Sse2Lanes, Sse2Lanes>>(jobs, count);
#else
  return runLanes<Pair<OneLane, OneLane>>(jobs, count);
#endif
}

}  // namespace

void Md5::reset() {
  mState[0] = 0x67452301;
  mState[1] = 0xefcdab89;
  mState[2] = 0x98badcfe;
  mState[3] = 0x10325476;
  mLength = 0;
}

void Md5::completeBlock(const unsigned char*& data, std::size_t& size) {
  const size_t have = size_t(mLength % 64);
  if (have == 0) return;
  const size_t take = std::min(64 - have, size);
  std::memcpy(mTail + have, data, take);
  data += take;
  size -= take;
  mLength += take;
  if (have + take == 64) blocksAlone(mState, mTail, 1);
}

void Md5::keepTail(const unsigned char* data, std::size_t size) {
  if (size == 0) return;
  std::memcpy(mTail, data, size);
  mLength += size;
}

void Md5::update(const void* data, std::size_t size) {
  auto* p = static_cast<const unsigned char*>(data);
  completeBlock(p, size);
  const size_t blocks = size / 64;
  if (blocks > 0) {
    blocksAlone(mState, p, blocks);
    p += blocks * 64;
    mLength += blocks * 64;
  }
  keepTail(p, size % 64);
}

QByteArray Md5::finish() {
  const uint64_t bits = mLength * 8;
  const size_t have = size_t(mLength % 64);
  unsigned char padding[72] = {0x80};
  const size_t zeros = have < 56 ? 56 - have : 120 - have;
  for (int i = 0; i < 8; ++i) padding[zeros + size_t(i)] = static_cast<unsigned char>(bits >> (8 * i));
  update(padding, zeros + 8);
  QByteArray digest(16, Qt::Uninitialized);
  for (int w = 0; w < 4; ++w)
    for (int i = 0; i < 4; ++i) digest[4 * w + i] = static_cast<char>(mState[w] >> (8 * i));
  reset();
  return digest;
}

void md5Together(Md5Piece* pieces, std::size_t count) {
  // The pieces go in groups, whose jobs are held here.
  constexpr size_t kGroup = 32;
  for (size_t first = 0; first < count; first += kGroup) {
    Job jobs[kGroup];
    size_t jobCount = 0;
    const size_t end = std::min(count, first + kGroup);
    for (size_t k = first; k < end; ++k) {
      Md5& md5 = *pieces[k].digest;
      auto* p = static_cast<const unsigned char*>(pieces[k].data);
      size_t size = pieces[k].size;
      md5.completeBlock(p, size);
      const size_t blocks = size / 64;
      if (blocks > 0) jobs[jobCount++] = {md5.mState, p, blocks};
      md5.mLength += blocks * 64;
      // The tail is kept at once: the jobs only change the state.
      md5.keepTail(p + blocks * 64, size % 64);
    }
    runJobs(jobs, jobCount);
  }
}

}  // namespace platform
