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
  // 14 at `full` when the text space holds no further text.
  static void takeRoom(Location full) {
    if (TextSpace::live_ >= TextSpace::limit_) raise(FailCode::OutOfTextSpace, full);
  }

  // Room for `length` bytes (above 0) where a text holds them: itself, or new memory of that
  // size (7 at `memory` when there is none). Changes nothing.
  static char* roomFor(Text& t, size_t length, Location memory) {
    if (length <= Text::kInPlace) return t.place_;
    try {
      return static_cast<char*>(::operator new(length));
    } catch (const std::bad_alloc&) {
      raise(FailCode::OutOfMemory, memory);
    }
  }

  // `t`, which holds no bytes of its own now (empty, or moved from), holds the `length` bytes at
  // `room` (from roomFor).
  static void hold(Text& t, char* room, size_t length) noexcept {
    if (length > Text::kInPlace) std::memcpy(t.place_, &room, sizeof room);
    t.size_ = static_cast<uint16_t>(length);
  }

  // Gives back the memory of a text's bytes, if it has any; its size is left to the caller.
  static void freeBytes(Text& t) noexcept {
    if (!t.inPlace()) ::operator delete(t.away());
  }

  // A new text of `length` bytes that `fill` writes. The checks come in the order of the
  // failure codes' precedence: the length limit, then the text space, then memory. Nothing
  // is counted until the bytes are in place.
  template <class Fill>
  static Text make(size_t length, Places at, Fill fill) {
    Text result;
    if (length > Text::kMaxLength) raise(FailCode::TextTooLong, at.tooLong);
    if (length == 0) return result;
    takeRoom(at.full);
    char* room = roomFor(result, length, at.memory);
    fill(room);
    hold(result, room, length);
    ++TextSpace::live_;
    return result;
  }

  // A new text of the bytes `bytes`, with the checks of make.
  static Text copyOf(std::string_view bytes, Places at) {
    return make(bytes.size(), at, [&](char* out) { std::memcpy(out, bytes.data(), bytes.size()); });
  }

  // `text` without any byte `gone` (the listing scan's commas, on every line), each left out
  // in one plain pass instead of a search per occurrence; with the checks of make. A short
  // result is gathered in the new text itself.
  static Text without(std::string_view text, char gone, Places at) {
    if (text.size() > Text::kInPlace) {
      const size_t length =
          text.size() - static_cast<size_t>(std::count(text.begin(), text.end(), gone));
      return make(length, at,
                  [&](char* out) { std::remove_copy(text.begin(), text.end(), out, gone); });
    }
    Text result;
    size_t length = 0;
    for (const char c : text) {
      result.place_[length] = c;
      length += c != gone;
    }
    if (length == 0) return result;
    takeRoom(at.full);
    result.size_ = static_cast<uint16_t>(length);
    ++TextSpace::live_;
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
    const size_t length = value.size();
    if (!target.inPlace() && length > Text::kInPlace && target.size() >= length) {
      // The old text's memory holds the new one: nothing is allocated, so nothing can fail.
      std::memcpy(target.away(), value.data(), length);
      target.size_ = static_cast<uint16_t>(length);
    } else if (length <= Text::kInPlace) {
      freeBytes(target);
      std::memcpy(target.place_, value.data(), length);
      target.size_ = static_cast<uint16_t>(length);
    } else {
      char* room = roomFor(target, length, memory);  // new memory: the target is still whole
      std::memcpy(room, value.data(), length);
      freeBytes(target);
      hold(target, room, length);
    }
    if (needsRoom) ++TextSpace::live_;
  }

  static void release(Text& t) noexcept { t.drop(); }
};

Text::Text(std::string_view bytes)
    : Text(TextMaker::copyOf(bytes, {kMakeTooLong, kMakeFull, kMakeMemory})) {}

Text::Text(const Text& other) {
  if (other.empty()) return;
  TextMaker::takeRoom(kCopyFull);
  char* room = TextMaker::roomFor(*this, other.size(), kCopyMemory);
  std::memcpy(room, other.data(), other.size());
  TextMaker::hold(*this, room, other.size());
  ++TextSpace::live_;
}

Text& Text::operator=(const Text& other) {
  TextMaker::assign(*this, other, kAssignFull, kAssignMemory);
  return *this;
}

TextSpace::LimitGuard::LimitGuard(size_t limit) : saved_(TextSpace::limit_) {
  TextSpace::limit_ = limit;
}
TextSpace::LimitGuard::~LimitGuard() {
  TextSpace::limit_ = saved_;
}

void TextSpace::full(TextOp op) {
  raise(FailCode::OutOfTextSpace, fullPlaceOf(op));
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
  if (cut.size() == 1) return TextMaker::without(text, cut[0], {0, kRemoveFull, kRemoveMemory});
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
