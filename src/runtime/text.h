// Texts: byte strings of 0 to 32,750 bytes with value semantics, and the operations the report
// performs on them. Every operation either completes or raises a RunFailure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace doorrpt {

// The operations that make texts, each failing at its own place when the text space is full.
enum class TextOp { Make, Copy, Store, Slice, Leading, RemoveAll };

// The count of live texts that are not empty, and the text space's limit on it.
class TextSpace {
 public:
  static constexpr size_t kDefaultLimit = 30719;
  // Places held count as live texts.
  static size_t live() { return live_; }
  static size_t limit() { return limit_; }

  // Code that works on bytes in place where the step-by-step way makes intermediate texts (the
  // listing scan, on every line) holds their room instead: each where that text would be made,
  // by the operation that would make it, for as long as it would live. So the space fills, and
  // code 14 stops a run, at the same line and place as if the texts were made.
  class Place {
   public:
    Place() = default;  // holds nothing
    ~Place() { release(); }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    // Takes the room of a text of `length` bytes that `op` makes: none for 0 bytes (the empty
    // text takes no room), and none again while one is held; 14 at op's place when full.
    void take(TextOp op, size_t length) {
      if (held_ || length == 0) return;
      if (live_ >= limit_) full(op);
      ++live_;
      held_ = true;
    }
    // Gives the room back, as the text's end would.
    void release() noexcept {
      if (!held_) return;
      --live_;
      held_ = false;
    }
    bool held() const { return held_; }

   private:
    bool held_ = false;
  };
  // Whether a text that is not empty, made now by `op` and dropped at once, would fit: 14 at
  // op's place when it would not. Makes nothing. (The empty text takes no room.)
  static void requireRoom(TextOp op) {
    if (live_ >= limit_) full(op);
  }

  // Tests and benchmarks only: the limit in force until the returned guard goes away.
  class LimitGuard {
   public:
    explicit LimitGuard(size_t limit);
    ~LimitGuard();
    LimitGuard(const LimitGuard&) = delete;
    LimitGuard& operator=(const LimitGuard&) = delete;

   private:
    size_t saved_;
  };

 private:
  friend class Text;
  friend struct TextMaker;
  // 14 at the place of `op`.
  [[noreturn]] static void full(TextOp op);
  // Constant-initialised, so texts built before main (constants of other modules) count too.
  static inline constinit size_t live_ = 0;
  static inline constinit size_t limit_ = kDefaultLimit;
};

// A byte string of at most kMaxLength bytes. Each Text owns its bytes; copies are independent.
// Texts that are not empty are counted while they live: the text space holds at most
// TextSpace::limit() of them at once (code 14 past that).
class Text {
 public:
  static constexpr size_t kMaxLength = 32750;

  Text() = default;
  // Raises 15 when `bytes` is longer than kMaxLength, 14 or 7 when no room is left.
  explicit Text(std::string_view bytes);
  Text(const char* literal) : Text(std::string_view(literal)) {}  // NOLINT: literals read as texts

  Text(const Text& other);
  // A moved-from text is empty: the count moves with the bytes.
  Text(Text&& other) noexcept { take(other); }
  Text& operator=(const Text& other);
  Text& operator=(Text&& other) noexcept {
    if (this != &other) {
      drop();
      take(other);
    }
    return *this;
  }
  ~Text() { drop(); }

  std::string_view bytes() const { return {data(), size_}; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  unsigned char at(size_t i) const { return static_cast<unsigned char>(data()[i]); }

  friend bool operator==(const Text& a, const Text& b) { return a.bytes() == b.bytes(); }

 private:
  // The operations of the text module build their results in place and keep the count exact.
  friend struct TextMaker;

  // A text of up to kInPlace bytes holds them itself; a longer one holds where they lie, in
  // memory of its own of exactly its size. So a text is 16 bytes, and the short texts of a
  // large table (names and sizes) take no memory of their own.
  static constexpr size_t kInPlace = 14;
  bool inPlace() const { return size_ <= kInPlace; }
  char* away() const {
    char* p;
    std::memcpy(&p, place_, sizeof p);
    return p;
  }
  const char* data() const { return inPlace() ? place_ : away(); }
  // This text, holding nothing of its own, takes what `other` holds; `other` is then empty.
  void take(Text& other) noexcept {
    std::memcpy(place_, other.place_, kInPlace);
    size_ = other.size_;
    other.size_ = 0;
  }
  // This text becomes empty, its memory and its place in the text space given back.
  void drop() noexcept {
    if (size_ == 0) return;
    if (!inPlace()) ::operator delete(away());
    size_ = 0;
    --TextSpace::live_;
  }

  char place_[kInPlace] = {};  // the bytes, or where they lie
  uint16_t size_ = 0;
  static_assert(sizeof(char*) <= kInPlace && kMaxLength <= UINT16_MAX);
};

enum class Order { Less, Equal, Greater };

// The element holds a copy of `value` from now on; its previous text is released.
void storeText(Text& target, const Text& value);
// The bytes of a followed by those of b; 15 past the length limit.
Text joinText(const Text& a, const Text& b);
// Byte by byte as unsigned values; a leading part is less than the longer text.
Order compareText(const Text& a, const Text& b);
int16_t textLength(const Text& t);
// n blanks; n is taken as unsigned, so a negative count is 15.
Text blankText(int16_t n);
// The one-byte text of byte c; 5 outside 0 to 255.
Text charFromCode(int16_t c);
// n copies of t's first byte; 5 for n < 0 or an empty t, 15 above the length limit.
Text repeatChar(int16_t n, const Text& t);

// The bytes from position `start` (counted from 1), at most `count` of them; 5 for a negative
// count or a start below 1.
Text sliceText(const Text& t, int16_t start, int16_t count);
// The first `count` bytes; 5 for a negative count.
Text leadingText(const Text& t, int16_t count);
// t without any occurrence of `piece`, searched from the left without overlap.
Text removeAll(const Text& t, const Text& piece);

// The same operations on bytes that no text holds, with the same results and failures; the
// slice is given as the bytes sliceText would make its text of, and makes none.
std::string_view sliceBytes(std::string_view bytes, int16_t start, int16_t count);
Text leadingText(std::string_view bytes, int16_t count);
Text removeAll(std::string_view bytes, std::string_view piece);

}  // namespace doorrpt
