#include "pc/dos_listing.h"

#include <array>
#include <bit>
#include <memory>

namespace pc::listing {

namespace {

constexpr size_t kKeyBytes = 11;

unsigned byteAt(const DosKey& k, size_t i) {
  return static_cast<unsigned char>(k.bytes[i]);
}

// Whether two neighbours of sorted `names` hold one DOS name.
bool neighboursShareKeys(const uint32_t* names, size_t n, const std::vector<DosKey>& keys) {
  for (size_t k = 1; k < n; ++k) {
    if (keys[names[k]] == keys[names[k - 1]]) return true;
  }
  return false;
}

// Sorts by the bytes `varying` (least significant first) one at a time.
void sortByBytes(std::vector<uint32_t>& names, const std::vector<DosKey>& keys,
                 const size_t* varying, size_t varyingCount) {
  const size_t n = names.size();
  // Not a vector: the moves write every element, so nothing need be zeroed first.
  std::unique_ptr<uint32_t[]> spare(new uint32_t[n]);
  uint32_t* from = names.data();
  uint32_t* to = spare.get();
  for (size_t v = 0; v < varyingCount; ++v) {
    const size_t i = varying[v];
    std::array<uint32_t, 257> at{};
    for (size_t k = 0; k < n; ++k) ++at[byteAt(keys[from[k]], i) + 1];
    for (size_t d = 1; d < at.size(); ++d) at[d] += at[d - 1];
    for (size_t k = 0; k < n; ++k) to[at[byteAt(keys[from[k]], i)]++] = from[k];
    std::swap(from, to);
  }
  if (from != names.data()) std::copy(from, from + n, names.data());
}

// sortByNumbers in words of type Word, each number shifted up by `low` bits above the name's
// place (Word of 32 bits) or the name itself (Word of 64).
template <typename Word, typename NumberOf>
bool sortWords(std::vector<uint32_t>& names, NumberOf numberOf, unsigned bits, unsigned low) {
  constexpr bool kHoldsNames = sizeof(Word) == 8;
  const size_t n = names.size();
  // Not a vector: the moves write every element, so nothing need be zeroed first.
  std::unique_ptr<Word[]> words(new Word[2 * n]);
  Word* from = words.get();
  Word* to = from + n;
  for (size_t k = 0; k < n; ++k) {
    from[k] = static_cast<Word>(Word{numberOf(k)} << low | (kHoldsNames ? names[k] : k));
  }
  // As few passes as keep the counters within a few pages: two for a board of numbered logs.
  constexpr unsigned kMostBitsPerPass = 11;
  const unsigned passes = (bits + kMostBitsPerPass - 1) / kMostBitsPerPass;
  const unsigned width = (bits + passes - 1) / passes;
  const Word mask = static_cast<Word>((Word{1} << width) - 1);
  // Not on the stack, where it would take a page more for every listing, however short.
  std::vector<uint32_t> at(static_cast<size_t>(mask) + 2);
  for (unsigned p = 0; p < passes; ++p) {
    const unsigned shift = low + p * width;
    std::fill(at.begin(), at.end(), 0);
    for (size_t k = 0; k < n; ++k) ++at[((from[k] >> shift) & mask) + 1];
    for (size_t d = 1; d <= mask; ++d) at[d] += at[d - 1];
    for (size_t k = 0; k < n; ++k) to[at[(from[k] >> shift) & mask]++] = from[k];
    std::swap(from, to);
  }
  const Word lowMask = static_cast<Word>((Word{1} << low) - 1);
  bool shared = false;
  for (size_t k = 0; k < n; ++k) {
    to[k] = kHoldsNames ? from[k] & lowMask : names[from[k] & lowMask];
    shared = shared || (k > 0 && from[k] >> low == from[k - 1] >> low);
  }
  std::copy(to, to + n, names.begin());
  return shared;
}

// Sorts `names` by the numbers of `bits` bits `numberOf(k)` gives for the name at k, stably,
// in passes of a few bits over words that hold each number above its name's place: in 32 bits
// where both fit (a board of 15,000 numbered logs), else in 64 above the name itself.
template <typename NumberOf>
bool sortByNumbers(std::vector<uint32_t>& names, NumberOf numberOf, unsigned bits) {
  const size_t n = names.size();
  const unsigned placeBits = static_cast<unsigned>(std::bit_width(n - 1));
  if (bits + placeBits > 32) return sortWords<uint64_t>(names, numberOf, bits, 32);
  return sortWords<uint32_t>(names, numberOf, bits, placeBits);
}

}  // namespace

bool sortByKey(std::vector<uint32_t>& names, const std::vector<DosKey>& keys) {
  const size_t n = names.size();
  // Below this, counting costs more than comparing.
  constexpr size_t kFewNames = 64;
  if (n < kFewNames) {
    std::stable_sort(names.begin(), names.end(),
                     [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    return neighboursShareKeys(names.data(), n, keys);
  }
  // The bits in which the names differ at all: only those are sorted by.
  const uint64_t firstHead = keys[names[0]].head();
  const uint32_t firstTail = keys[names[0]].tail();
  uint64_t headDiffers = 0;
  uint32_t tailDiffers = 0;
  for (uint32_t name : names) {
    headDiffers |= keys[name].head() ^ firstHead;
    tailDiffers |= keys[name].tail() ^ firstTail;
  }
  if (headDiffers == 0 && tailDiffers == 0) return true;

  // The names agree in every other bit, so they order as the number their varying bits make,
  // taken in order of significance: the digits of numbered logs vary in four bits each, and a
  // board of 15,000 of them sorts by numbers of 17 bits. The bits of each word are taken a run
  // at a time, each run moved right past the gaps below it.
  struct Run {
    unsigned drop;
    uint64_t mask;  // where the run's bits stand in the number
  };
  std::array<Run, 32> headRuns;  // 64 bits hold 32 runs at most, 24 bits 12
  std::array<Run, 12> tailRuns;
  size_t headRunCount = 0, tailRunCount = 0;
  auto addRuns = [](uint64_t differs, Run* runs, size_t& count) {
    // From the least significant run up, so each knows how many bits stand below it.
    unsigned below = 0;
    while (differs != 0) {
      const unsigned low = static_cast<unsigned>(std::countr_zero(differs));
      const unsigned width = static_cast<unsigned>(std::countr_one(differs >> low));
      const uint64_t ones = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
      runs[count++] = {low - below, ones << below};
      below += width;
      differs &= ~(ones << low);
    }
    return below;
  };
  const unsigned headBits = addRuns(headDiffers, headRuns.data(), headRunCount);
  const unsigned tailBits = addRuns(tailDiffers, tailRuns.data(), tailRunCount);
  const unsigned bits = headBits + tailBits;
  if (bits > 32) {
    // Too many for one 32-bit number: a byte at a time, over the bytes that vary.
    std::array<size_t, kKeyBytes> varying;
    size_t varyingCount = 0;
    for (size_t i = kKeyBytes; i-- > 0;) {
      const bool differs =
          i < 8 ? (headDiffers >> (8 * (7 - i))) & 0xFF : (tailDiffers >> (8 * (10 - i))) & 0xFF;
      if (differs) varying[varyingCount++] = i;
    }
    sortByBytes(names, keys, varying.data(), varyingCount);
    return neighboursShareKeys(names.data(), n, keys);
  }

  return sortByNumbers(
      names,
      [&](size_t k) {
        const DosKey& key = keys[names[k]];
        const uint64_t head = key.head();
        const uint64_t tail = key.tail();
        uint64_t headNumber = 0, tailNumber = 0;
        for (size_t r = 0; r < headRunCount; ++r)
          headNumber |= (head >> headRuns[r].drop) & headRuns[r].mask;
        for (size_t r = 0; r < tailRunCount; ++r)
          tailNumber |= (tail >> tailRuns[r].drop) & tailRuns[r].mask;
        const auto number = static_cast<uint32_t>(headNumber << tailBits | tailNumber);
        return number;
      },
      bits);
}

}  // namespace pc::listing
