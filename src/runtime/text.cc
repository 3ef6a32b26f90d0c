#include "runtime/text.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "runtime/failure.h"

namespace doorrpt {

namespace {

// Each place that can fail has its own number.
enum : Location {
  kMakeTooLong = 101,
  kMakeFull = 102,
  kMakeMemory = 103,
  kCopyFull = 104,
  kCopyMemory = 105,
  kAssignFull = 106,
  kAssignMemory = 107,
  kStoreFull = 108,
  kStoreMemory = 109,
  kJoinTooLong = 110,
  kJoinFull = 111,
  kJoinMemory = 112,
  kBlankTooLong = 113,
  kBlankFull = 114,
  kBlankMemory = 115,
  kCharBadCode = 116,
  kCharFull = 117,
  kCharMemory = 118,
  kRepeatNegative = 119,
  kRepeatEmpty = 120,
  kRepeatTooLong = 121,
  kRepeatFull = 122,
  kRepeatMemory = 123,
  kSliceBadArgument = 124,
  kSliceFull = 125,
  kSliceMemory = 126,
  kLeadingBadArgument = 127,
  kLeadingFull = 128,
  kLeadingMemory = 129,
  kRemoveFull = 130,
  kRemoveMemory = 131,
};

// The places an operation that makes a new text reports its three failures at.
struct Places {
  Location tooLong;
  Location full;
  Location memory;
};

// Constant-initialised, so texts built before main (constants of other modules) count too.
constinit size_t gLive = 0;
constinit size_t gLimit = TextSpace::kDefaultLimit;

void takeRoom(Location full) {
  if (gLive >= gLimit) raise(FailCode::OutOfTextSpace, full);
}

Location fullPlaceOf(TextOp op) {
  switch (op) {
    case TextOp::Make:
      return kMakeFull;
    case TextOp::Copy:
      return kCopyFull;
    case TextOp::Store:
      return kStoreFull;
    case TextOp::Slice:
      return kSliceFull;
    case TextOp::Leading:
      return kLeadingFull;
    case TextOp::RemoveAll:
      return kRemoveFull;
  }
  return kMakeFull;
}

}  // namespace

struct TextMaker {
  // A new text of `length` bytes that `fill` writes. The checks come in the order of the
  // failure codes' precedence: the length limit, then the text space, then memory. Nothing
  // is counted until the bytes are in place.
  template <class Fill>
  static Text make(size_t length, Places at, Fill fill) {
    Text result;
    if (length > Text::kMaxLength) raise(FailCode::TextTooLong, at.tooLong);
    if (length == 0) return result;
    takeRoom(at.full);
    try {
      result.bytes_.resize(length);
    } catch (const std::bad_alloc&) {
      raise(FailCode::OutOfMemory, at.memory);
    }
    ++gLive;
    fill(result.bytes_.data());
    return result;
  }

  // A new text of the bytes `bytes`, with the checks of make; one copy of the bytes, where make
  // first fills its room.
  static Text copyOf(std::string_view bytes, Places at) {
    Text result;
    if (bytes.size() > Text::kMaxLength) raise(FailCode::TextTooLong, at.tooLong);
    if (bytes.empty()) return result;
    takeRoom(at.full);
    try {
      result.bytes_.append(bytes.data(), bytes.size());
    } catch (const std::bad_alloc&) {
      raise(FailCode::OutOfMemory, at.memory);
    }
    ++gLive;
    return result;
  }

  // `target` holds a copy of `value`. The copy is made before the old text goes, so a failure
  // leaves `target` as it was. Replacing a text that is not empty reuses its place in the space.
  static void assign(Text& target, const Text& value, Location full, Location memory) {
    if (&target == &value) return;
    if (value.empty()) {
      release(target);
      return;
    }
    const bool needsRoom = target.empty();
    if (needsRoom) takeRoom(full);
    if (target.bytes_.capacity() >= value.bytes_.size()) {
      // The old text's place holds the new one: nothing is allocated, so nothing can fail.
      target.bytes_.assign(value.bytes_);
    } else {
      std::string copy;
      try {
        copy = value.bytes_;
      } catch (const std::bad_alloc&) {
        raise(FailCode::OutOfMemory, memory);
      }
      target.bytes_.swap(copy);
    }
    if (needsRoom) ++gLive;
  }

  static void release(Text& t) noexcept {
    if (t.bytes_.empty()) return;
    std::string().swap(t.bytes_);  // gives the memory back, and cannot fail
    --gLive;
  }
};

Text::Text(std::string_view bytes)
    : Text(TextMaker::copyOf(bytes, {kMakeTooLong, kMakeFull, kMakeMemory})) {}

Text::Text(const Text& other) {
  if (other.empty()) return;
  takeRoom(kCopyFull);
  try {
    bytes_ = other.bytes_;
  } catch (const std::bad_alloc&) {
    raise(FailCode::OutOfMemory, kCopyMemory);
  }
  ++gLive;
}

// A moved-from text is empty: the count moves with the bytes.
Text::Text(Text&& other) noexcept : bytes_(std::move(other.bytes_)) {
  other.bytes_.clear();
}

Text& Text::operator=(const Text& other) {
  TextMaker::assign(*this, other, kAssignFull, kAssignMemory);
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this == &other) return *this;
  TextMaker::release(*this);
  bytes_ = std::move(other.bytes_);
  other.bytes_.clear();
  return *this;
}

Text::~Text() {
  if (!bytes_.empty()) --gLive;
}

size_t TextSpace::live() {
  return gLive;
}
size_t TextSpace::limit() {
  return gLimit;
}

TextSpace::LimitGuard::LimitGuard(size_t limit) : saved_(gLimit) {
  gLimit = limit;
}
TextSpace::LimitGuard::~LimitGuard() {
  gLimit = saved_;
}

void TextSpace::Place::take(TextOp op, size_t length) {
  if (held_ || length == 0) return;
  takeRoom(fullPlaceOf(op));
  ++gLive;
  held_ = true;
}

void TextSpace::Place::release() noexcept {
  if (!held_) return;
  --gLive;
  held_ = false;
}

void TextSpace::requireRoom(TextOp op, size_t length) {
  if (length != 0) takeRoom(fullPlaceOf(op));
}

void storeText(Text& target, const Text& value) {
  TextMaker::assign(target, value, kStoreFull, kStoreMemory);
}

Text joinText(const Text& a, const Text& b) {
  return TextMaker::make(a.size() + b.size(), {kJoinTooLong, kJoinFull, kJoinMemory},
                         [&](char* out) {
                           std::memcpy(out, a.bytes().data(), a.size());
                           std::memcpy(out + a.size(), b.bytes().data(), b.size());
                         });
}

Order compareText(const Text& a, const Text& b) {
  // string_view compares through char_traits<char>, which orders bytes as unsigned char.
  const int c = a.bytes().compare(b.bytes());
  return c < 0 ? Order::Less : (c > 0 ? Order::Greater : Order::Equal);
}

int16_t textLength(const Text& t) {
  return static_cast<int16_t>(t.size());
}

Text blankText(int16_t n) {
  // The count is read as unsigned: -1 is 65,535 blanks, past the length limit.
  const size_t count = static_cast<uint16_t>(n);
  return TextMaker::make(count, {kBlankTooLong, kBlankFull, kBlankMemory},
                         [&](char* out) { std::memset(out, ' ', count); });
}

Text charFromCode(int16_t c) {
  if (c < 0 || c > 255) raise(FailCode::IllegalFunctionCall, kCharBadCode);
  return TextMaker::make(1, {0, kCharFull, kCharMemory},
                         [&](char* out) { out[0] = static_cast<char>(c); });
}

Text repeatChar(int16_t n, const Text& t) {
  if (n < 0) raise(FailCode::IllegalFunctionCall, kRepeatNegative);
  if (t.empty()) raise(FailCode::IllegalFunctionCall, kRepeatEmpty);
  const size_t count = static_cast<size_t>(n);
  const char first = t.bytes()[0];
  return TextMaker::make(count, {kRepeatTooLong, kRepeatFull, kRepeatMemory},
                         [&](char* out) { std::memset(out, first, count); });
}

std::string_view sliceBytes(std::string_view bytes, int16_t start, int16_t count) {
  if (count < 0 || start < 1) raise(FailCode::IllegalFunctionCall, kSliceBadArgument);
  const size_t from = static_cast<size_t>(start);
  if (bytes.size() < from) return {};
  return bytes.substr(from - 1, std::min(static_cast<size_t>(count), bytes.size() - from + 1));
}

Text sliceText(const Text& t, int16_t start, int16_t count) {
  return TextMaker::copyOf(sliceBytes(t.bytes(), start, count), {0, kSliceFull, kSliceMemory});
}

Text leadingText(std::string_view bytes, int16_t count) {
  if (count < 0) raise(FailCode::IllegalFunctionCall, kLeadingBadArgument);
  const size_t length = std::min(static_cast<size_t>(count), bytes.size());
  return TextMaker::copyOf(bytes.substr(0, length), {0, kLeadingFull, kLeadingMemory});
}

Text leadingText(const Text& t, int16_t count) {
  return leadingText(t.bytes(), count);
}

Text removeAll(const Text& t, const Text& piece) {
  return removeAll(t.bytes(), piece.bytes());
}

Text removeAll(std::string_view text, std::string_view cut) {
  if (cut.size() == 1) {
    // A single byte (the listing scan's commas and blanks, on every line): each occurrence goes,
    // left out in one plain pass instead of a search per occurrence; a short text is gathered
    // on the stack and copied once.
    const char gone = cut[0];
    char kept[64];
    if (text.size() <= sizeof kept) {
      const char* end = std::remove_copy(text.begin(), text.end(), kept, gone);
      return TextMaker::copyOf(std::string_view(kept, static_cast<size_t>(end - kept)),
                               {0, kRemoveFull, kRemoveMemory});
    }
    const size_t length =
        text.size() - static_cast<size_t>(std::count(text.begin(), text.end(), gone));
    return TextMaker::make(length, {0, kRemoveFull, kRemoveMemory}, [&](char* out) {
      std::remove_copy(text.begin(), text.end(), out, gone);
    });
  }
  size_t found = 0;
  if (!text.empty() && !cut.empty() && text.size() >= cut.size()) {
    for (size_t at = text.find(cut); at != std::string_view::npos;
         at = text.find(cut, at + cut.size())) {
      ++found;
    }
  }
  const size_t length = text.size() - found * cut.size();
  return TextMaker::make(length, {0, kRemoveFull, kRemoveMemory}, [&](char* out) {
    if (found == 0) {
      std::memcpy(out, text.data(), length);
      return;
    }
    size_t from = 0;
    for (size_t at = text.find(cut); at != std::string_view::npos;
         at = text.find(cut, at + cut.size())) {
      out = std::copy(text.data() + from, text.data() + at, out);
      from = at + cut.size();
    }
    std::copy(text.data() + from, text.data() + text.size(), out);
  });
}

}  // namespace doorrpt
