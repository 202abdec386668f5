//===- HashingTest.cpp - Seeded hashing against a formula-level reference -===//
//
// The reference below is a direct transcription of the hash's formulas,
// reading bytes one at a time; the library's byte-buffered and value-wise
// paths must agree with it for every length class.
//
//===----------------------------------------------------------------------===//

#include "Foundation/Hashing.h"

#include "Foundation/StringRef.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

using namespace ovra;

namespace {

namespace ref {
const uint64_t Seed = 0xff51afd7ed558ccdULL;
const uint64_t K = 0x9ddfea08eb382d69ULL;
const uint64_t K0 = 0xc3a5c85c97cb3127ULL, K1 = 0xb492b66fbe98f273ULL,
               K2 = 0x9ae16a3b2f90404fULL, K3 = 0xc949d7c7509e6557ULL;

// The zero case is separate because shifting a 64-bit value by 64 is undefined in C++.
uint64_t R(uint64_t V, unsigned S) {
  return S ? (V >> S) | (V << (64 - S)) : V;
}
// Folds the top 17 bits into the lowest ones, so that high bits also affect the low end of the
// result.
uint64_t S(uint64_t V) { return V ^ (V >> 47); }
uint64_t M(uint64_t U, uint64_t V) { return S((V ^ S((U ^ V) * K)) * K) * K; }

struct Bytes {
  const std::vector<uint8_t> &B;
  // Builds the value from the highest byte down, so the first byte ends up lowest on a host of any
  // byte order: the bytes 01 02 followed by zeros give 0x0201.
  uint64_t F64(size_t P) const {
    uint64_t V = 0;
    for (int I = 7; I >= 0; --I)
      V = (V << 8) | B[P + static_cast<size_t>(I)];
    return V;
  }
  uint64_t F32(size_t P) const {
    uint64_t V = 0;
    for (int I = 3; I >= 0; --I)
      V = (V << 8) | B[P + static_cast<size_t>(I)];
    return V;
  }
};

// Each length class reads from the front and from the back of the input. The reads may overlap,
// which covers all N bytes without a loop over the tail.
uint64_t hashShort(const std::vector<uint8_t> &Data, size_t Off, size_t N,
                   uint64_t Sd) {
  // Copying the range out lets the formulas below index from 0 and from N.
  std::vector<uint8_t> Sub(Data.begin() + Off, Data.begin() + Off + N);
  Bytes B{Sub};
  if (N == 0)
    return K2 ^ Sd;
  if (N <= 3) {
    // Together with the last byte on the next line this covers all lengths up to 3: N = 1 uses
    // byte 0 three times, N = 2 uses bytes 0, 1, 1, and N = 3 uses 0, 1, 2.
    uint64_t Y = Sub[0] + 256u * Sub[N / 2];
    uint64_t Z = N + 4u * Sub[N - 1];
    return S((Y * K2) ^ Sd ^ (Z * K3)) * K2;
  }
  if (N <= 8)
    return M(N + 8 * B.F32(0), Sd ^ B.F32(N - 4));
  if (N <= 16) {
    // For N = 9 the two reads cover bytes 1 to 8 and 0 to 7. N also serves as the rotation count,
    // which is at most 16 here.
    uint64_t Bv = B.F64(N - 8);
    return M(Sd ^ B.F64(0), R(Bv + N, static_cast<unsigned>(N))) ^ Bv;
  }
  if (N <= 32) {
    uint64_t A = B.F64(0) * K1, Bv = B.F64(8), C = B.F64(N - 8) * K2,
             D = B.F64(N - 16) * K0;
    return M(R(A - Bv, 43) + R(C ^ Sd, 30) + D,
             A + R(Bv ^ K3, 20) - C + N + Sd);
  }
  // For 33 to 64 bytes the first half works on the first 32 bytes, and the second repeats the same
  // steps on the last 32.
  uint64_t Z = B.F64(24);
  uint64_t A = B.F64(0) + (N + B.F64(N - 16)) * K0;
  uint64_t Bv = R(A + Z, 52);
  uint64_t C = R(A, 37);
  A += B.F64(8);
  C += R(A, 7);
  A += B.F64(16);
  uint64_t VF = A + Z, VS = Bv + R(A, 31) + C;
  A = B.F64(16) + B.F64(N - 32);
  Z = B.F64(N - 8);
  Bv = R(A + Z, 52);
  C = R(A, 37);
  A += B.F64(N - 24);
  C += R(A, 7);
  A += B.F64(N - 16);
  uint64_t WF = A + Z, WS = Bv + R(A, 31) + C;
  uint64_t Rr = S((VF + WS) * K2 + (WF + VS) * K0);
  return S((Sd ^ (Rr * K0)) + VS) * K2;
}

struct State {
  uint64_t H[7];
  // Takes in 32 bytes. A ends as its old value plus all four words, while Bv depends on their
  // order through the rotations.
  void step32(Bytes B, size_t O, uint64_t &A, uint64_t &Bv) {
    A += B.F64(O);
    uint64_t C = B.F64(O + 24);
    Bv = R(Bv + A + C, 21);
    uint64_t D = A;
    A += B.F64(O + 8) + B.F64(O + 16);
    Bv += R(A, 44) + D;
    A += C;
  }
  void mix(const std::vector<uint8_t> &Data, size_t Off) {
    std::vector<uint8_t> Blk(Data.begin() + Off, Data.begin() + Off + 64);
    Bytes B{Blk};
    // The lines below read words that earlier lines have just changed, so their order is part of
    // the formula.
    uint64_t *h = H;
    h[0] = R(h[0] + h[1] + h[3] + B.F64(8), 37) * K1;
    h[1] = R(h[1] + h[4] + B.F64(48), 42) * K1;
    h[0] ^= h[6];
    h[1] += h[3] + B.F64(40);
    h[2] = R(h[2] + h[5], 33) * K1;
    h[3] = h[4] * K1;
    h[4] = h[0] + h[5];
    step32(B, 0, h[3], h[4]);
    h[5] = h[2] + h[6];
    h[6] = h[1] + B.F64(16);
    step32(B, 32, h[5], h[6]);
    std::swap(h[0], h[2]);
  }
};

uint64_t hashBytes(const std::vector<uint8_t> &Data) {
  size_t N = Data.size();
  if (N <= 64)
    return hashShort(Data, 0, N, Seed);
  State St;
  St.H[0] = 0;
  St.H[1] = Seed;
  St.H[2] = M(Seed, K1);
  St.H[3] = R(Seed ^ K1, 49);
  St.H[4] = Seed * K1;
  St.H[5] = S(Seed);
  St.H[6] = M(St.H[4], St.H[5]);
  St.mix(Data, 0);
  // The first block is already mixed in, so the loop goes on with the second.
  size_t Off = 64;
  for (; Off + 64 <= N; Off += 64)
    St.mix(Data, Off);
  // A partial tail is hashed by mixing the last 64 bytes again. For N = 100 the blocks are 0 to 63
  // and 36 to 99; an exact multiple such as 128 needs no extra block.
  if (N % 64)
    St.mix(Data, N - 64);
  const uint64_t *h = St.H;
  // The length goes into the result, so inputs that leave the same state but differ in size still
  // hash differently.
  return M(M(h[3], h[5]) + S(h[1]) * K1 + h[2],
           M(h[4], h[6]) + S(N) * K1 + h[0]);
}
} // namespace ref

std::vector<uint8_t> pseudoRandomBytes(size_t N, uint32_t SeedVal) {
  std::vector<uint8_t> V(N);
  uint32_t X = SeedVal;
  for (auto &B : V) {
    X = X * 1103515245u + 12345u;
    // Takes bits 23 to 30, because the low bits of a generator that wraps at 32 bits repeat after
    // short periods.
    B = static_cast<uint8_t>(X >> 23);
  }
  return V;
}

// Copies the value's bytes as they lie in memory, so it suits types without padding, whose bytes
// are all defined.
template <typename T> void appendBytes(std::vector<uint8_t> &Out, const T &V) {
  const uint8_t *P = reinterpret_cast<const uint8_t *>(&V);
  Out.insert(Out.end(), P, P + sizeof(V));
}

TEST(HashingShort, EmptyInputIsK2XorSeed) {
  EXPECT_EQ(0xff51afd7ed558ccdULL, hashing::detail::get_execution_seed());
  EXPECT_EQ(0x9ae16a3b2f90404fULL ^ 0xff51afd7ed558ccdULL,
            hashing::detail::hash_short("", 0, 0xff51afd7ed558ccdULL));
  // An empty range given by two null pointers must hash like an empty string, without reading from
  // them.
  EXPECT_EQ(0x9ae16a3b2f90404fULL ^ 0xff51afd7ed558ccdULL,
            static_cast<uint64_t>(hash_combine_range((const char *)nullptr,
                                                     (const char *)nullptr)));
}

TEST(HashingRange, EveryLengthMatchesTheReference) {
  // 0..300 covers every short class and the multi-block paths: exact
  // multiples of 64 and the overlapping final block.
  for (size_t N = 0; N <= 300; ++N) {
    // Using N as the seed gives each length its own data, yet the same data on every run.
    std::vector<uint8_t> Data = pseudoRandomBytes(N, static_cast<uint32_t>(N));
    const char *P = reinterpret_cast<const char *>(Data.data());
    uint64_t Want = ref::hashBytes(Data);
    EXPECT_EQ(Want, static_cast<uint64_t>(hash_combine_range(P, P + N)))
        << "length " << N;
    // A non-pointer iterator takes the value-wise path; same bytes, same hash.
    std::list<char> L(P, P + N);
    EXPECT_EQ(Want,
              static_cast<uint64_t>(hash_combine_range(L.begin(), L.end())))
        << "list, length " << N;
    if (N <= 64) {
      EXPECT_EQ(Want, hashing::detail::hash_short(P, N, ref::Seed))
          << "length " << N;
    }
  }
}

TEST(HashingRange, ArraysOf32BitValuesHashAsTheirBytes) {
  // At four bytes each, 16 values fill exactly the 64 bytes of the short form, 17 are the first to
  // need the block form, 32 make two full blocks and 33 leave a tail of 4 bytes.
  for (size_t Count : {0u, 3u, 16u, 17u, 32u, 33u, 50u}) {
    std::vector<uint32_t> V(Count);
    for (size_t I = 0; I < Count; ++I)
      V[I] = static_cast<uint32_t>(I * 2654435761u);
    std::vector<uint8_t> Bytes;
    for (uint32_t X : V)
      appendBytes(Bytes, X);
    EXPECT_EQ(ref::hashBytes(Bytes), static_cast<uint64_t>(hash_combine_range(
                                         V.data(), V.data() + V.size())))
        << Count;
  }
}

// Argument I of a repeated (uint64_t 1, int 2) list.
template <size_t I> auto pick() {
  // The branch is chosen at compile time, so the return type itself alternates between the two
  // types.
  if constexpr (I % 2 == 0)
    return uint64_t(1);
  else
    return int(2);
}

template <size_t... I> uint64_t combineRepeated(std::index_sequence<I...>) {
  return hash_combine(pick<I>()...);
}

// The members are appended one by one, which gives 12 bytes a group; copying a struct of both
// could bring in padding bytes.
uint64_t refRepeated(int Groups) {
  std::vector<uint8_t> Stream;
  for (int G = 0; G < Groups; ++G) {
    appendBytes(Stream, uint64_t(1));
    appendBytes(Stream, int(2));
  }
  return ref::hashBytes(Stream);
}

TEST(HashingCombine, ValuesAreBufferedAsOneByteStream) {
  // The random-seed fallback: an 8-byte time and an int pid, 12 bytes.
  uint64_t Time = 0x0123456789abcdefULL;
  int Pid = 4242;
  std::vector<uint8_t> B;
  appendBytes(B, Time);
  appendBytes(B, Pid);
  EXPECT_EQ(ref::hashShort(B, 0, 12, ref::Seed),
            static_cast<uint64_t>(hash_combine(Time, Pid)));

  // Streams crossing one and several 64-byte blocks, with values split at
  // the block edge (12-byte groups do not divide 64).
  EXPECT_EQ(refRepeated(5), combineRepeated(std::make_index_sequence<10>()));
  // Five groups are 60 bytes and still short. In this one the sixth group starts at byte 60, so
  // its 8-byte value is split after four bytes by the block edge at 64.
  EXPECT_EQ(refRepeated(6), combineRepeated(std::make_index_sequence<12>()));
  EXPECT_EQ(refRepeated(11), combineRepeated(std::make_index_sequence<22>()));
  // 16 groups are 192 bytes, exactly three blocks, so this stream ends without a partial one.
  EXPECT_EQ(refRepeated(16), combineRepeated(std::make_index_sequence<32>()));
  EXPECT_EQ(refRepeated(30), combineRepeated(std::make_index_sequence<60>()));
}

TEST(HashingValues, DeterministicAndDiscriminating) {
  EXPECT_EQ(hash_value(42), hash_value(42));
  EXPECT_EQ(hash_value(42), hash_value(42L)); // same 64-bit value
  EXPECT_NE(hash_value(42), hash_value(43));
  int X = 0, Y = 0;
  EXPECT_EQ(hash_value(&X), hash_value(&X));
  EXPECT_NE(hash_value(&X), hash_value(&Y));
  // A pair hashes as its two members combined in order, and the next check shows that the order
  // counts.
  EXPECT_EQ(hash_value(std::make_pair(1, 2)), hash_combine(1, 2));
  EXPECT_NE(hash_combine(1, 2), hash_combine(2, 1));
  // Strings hash by content, so a lookup may use either class for the same key.
  EXPECT_EQ(hash_value(std::string("abc")), hash_value(StringRef("abc")));
}

} // namespace
