#include "runtime/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "support/run_failure.h"

// The one replacement of the global allocation in this test program: it refuses every request
// while a FailAllocations guard lives, so that running out of memory can be shown.
namespace {
bool gRefuseAllocations = false;
}  // namespace

void* operator new(std::size_t size) {
  if (gRefuseAllocations) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Kept out of line: inlined, the compiler takes the pair for a mismatch of new and free.
[[gnu::noinline]] void operator delete(void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using doorrpt::blankText;
using doorrpt::charFromCode;
using doorrpt::compareText;
using doorrpt::joinText;
using doorrpt::leadingText;
using doorrpt::Order;
using doorrpt::removeAll;
using doorrpt::repeatChar;
using doorrpt::sliceText;
using doorrpt::storeText;
using doorrpt::Text;
using doorrpt::textLength;
using doorrpt::TextSpace;
using testing_support::failureCode;
using testing_support::failureOf;

struct FailAllocations {
  FailAllocations() { gRefuseAllocations = true; }
  ~FailAllocations() { gRefuseAllocations = false; }
};

// A result or the code of the failure it raised, so one table holds both.
struct Outcome {
  int code;
  std::string bytes;
};
Outcome outcomeOf(const std::function<Text()>& operation) {
  Outcome out{0, ""};
  out.code = failureCode([&] { out.bytes = std::string(operation().bytes()); });
  return out;
}
Outcome ok(std::string bytes) {
  return {0, std::move(bytes)};
}
Outcome fails(int code) {
  return {code, ""};
}

void expectOutcome(const Outcome& got, const Outcome& want, const char* what) {
  EXPECT_EQ(got.code, want.code) << what;
  EXPECT_EQ(got.bytes, want.bytes) << what;
}

const std::string kLongest(Text::kMaxLength, 'x');

const char* orderName(Order o) {
  return o == Order::Less ? "less" : (o == Order::Equal ? "equal" : "greater");
}

TEST(CompareText, ByteByByteUnsignedAndLeadingPartsAreLess) {
  struct Case {
    const char* a;
    const char* b;
    Order want;
  } cases[] = {
      {"LOG", "LOG", Order::Equal},
      {"LOG", "LO", Order::Greater},
      {"LO", "LOG", Order::Less},
      {"", "", Order::Equal},
      {"", "a", Order::Less},
      {" ", "", Order::Greater},
      {"log", "LOG", Order::Greater},
      {"\x80", "z", Order::Greater},
      {"\xff", "\x7f", Order::Greater},
      {"a b", "ab", Order::Less},
      {"     12345", "      9999", Order::Greater},
      {"B", "AZZZ", Order::Greater},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(orderName(compareText(Text(c.a), Text(c.b))), orderName(c.want))
        << c.a << " vs " << c.b;
  }
}

TEST(CompareText, NulBytesAreOrdinaryBytes) {
  EXPECT_EQ(compareText(Text(std::string_view("a\0b", 3)), Text(std::string_view("a\0c", 3))),
            Order::Less);
  EXPECT_EQ(compareText(Text(std::string_view("a\0", 2)), Text("a")), Order::Greater);
}

TEST(CompareText, ASliceEqualsLogOnlyForExactlyThoseCapitals) {
  struct Case {
    const char* line;
    bool taken;
  } cases[] = {
      {"TESTDOOR LOG        1,234", true},
      {"TESTDOOR LOG", true},
      {"TESTDOOR LOGX", true},
      {"TESTDOOR log", false},
      {"TESTDOOR Log", false},
      {"TESTDOOR LO", false},
      {"TESTDOOR", false},
      {"TESTDOOR EXE", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareText(sliceText(Text(c.line), 10, 3), Text("LOG")) == Order::Equal, c.taken)
        << c.line;
  }
}

TEST(TextOperations, ResultsAndCodes) {
  struct Case {
    const char* what;
    std::function<Text()> operation;
    Outcome want;
  } cases[] = {
      {"repeat 3 of two letters", [] { return repeatChar(3, Text("ab")); }, ok("aaa")},
      {"repeat 0 of a text", [] { return repeatChar(0, Text("ab")); }, ok("")},
      {"repeat 0 of empty", [] { return repeatChar(0, Text()); }, fails(5)},
      {"repeat -1", [] { return repeatChar(-1, Text("a")); }, fails(5)},
      {"repeat -1 of empty", [] { return repeatChar(-1, Text()); }, fails(5)},
      {"repeat 32751", [] { return repeatChar(32751, Text("a")); }, fails(15)},
      {"repeat 32751 of empty", [] { return repeatChar(32751, Text()); }, fails(5)},
      {"repeat 32767", [] { return repeatChar(32767, Text("a")); }, fails(15)},
      {"repeat 220", [] { return repeatChar(2, charFromCode(220)); }, ok("\xdc\xdc")},
      {"blank 8", [] { return blankText(8); }, ok("        ")},
      {"blank 0", [] { return blankText(0); }, ok("")},
      {"blank -1", [] { return blankText(-1); }, fails(15)},
      {"blank -32768", [] { return blankText(-32768); }, fails(15)},
      {"blank 32751", [] { return blankText(32751); }, fails(15)},
      {"char 27", [] { return charFromCode(27); }, ok("\x1b")},
      {"char 0", [] { return charFromCode(0); }, ok(std::string(1, '\0'))},
      {"char 255", [] { return charFromCode(255); }, ok("\xff")},
      {"char 256", [] { return charFromCode(256); }, fails(5)},
      {"char -1", [] { return charFromCode(-1); }, fails(5)},
      {"join", [] { return joinText(Text("ab"), Text("cd")); }, ok("abcd")},
      {"join empties", [] { return joinText(Text(), Text()); }, ok("")},
      {"join longest and empty", [] { return joinText(Text(kLongest), Text()); }, ok(kLongest)},
      {"join empty and longest", [] { return joinText(Text(), Text(kLongest)); }, ok(kLongest)},
      {"join one too many", [] { return joinText(Text(kLongest), Text("x")); }, fails(15)},
      {"join longest and longest", [] { return joinText(Text(kLongest), Text(kLongest)); },
       fails(15)},
      {"make longest", [] { return Text(kLongest); }, ok(kLongest)},
      {"make one too many", [] { return Text(kLongest + "x"); }, fails(15)},
      {"slice 9 bytes from 10", [] { return sliceText(Text("123456789"), 10, 3); }, ok("")},
      {"slice from 10", [] { return sliceText(Text("ABCDEFGHIJKL"), 10, 3); }, ok("JKL")},
      {"slice past the end", [] { return sliceText(Text("ABCDEFGHIJK"), 10, 3); }, ok("JK")},
      {"slice of 12 from 14", [] { return sliceText(Text("ABCDEFGHILOG"), 14, 13); }, ok("")},
      {"slice of 20 from 14", [] { return sliceText(Text("ABCDEFGHILOGM1,23456"), 14, 13); },
       ok("1,23456")},
      {"slice last byte", [] { return sliceText(Text("abc"), 3, 5); }, ok("c")},
      {"slice count 0", [] { return sliceText(Text("abc"), 1, 0); }, ok("")},
      {"slice start 0", [] { return sliceText(Text("abc"), 0, 1); }, fails(5)},
      {"slice count -1", [] { return sliceText(Text("abc"), 1, -1); }, fails(5)},
      {"slice of empty from 1", [] { return sliceText(Text(), 1, 1); }, ok("")},
      {"leading 8 of 12", [] { return leadingText(Text("DOORNAME LOG"), 8); }, ok("DOORNAME")},
      {"leading 8 of 3", [] { return leadingText(Text("abc"), 8); }, ok("abc")},
      {"leading 0", [] { return leadingText(Text("abc"), 0); }, ok("")},
      {"leading -1", [] { return leadingText(Text("abc"), -1); }, fails(5)},
      {"remove commas", [] { return removeAll(Text("a,,b"), Text(",")); }, ok("ab")},
      {"remove all commas", [] { return removeAll(Text(",,,"), Text(",")); }, ok("")},
      {"remove from a size", [] { return removeAll(Text("    1,234,567"), Text(",")); },
       ok("    1234567")},
      {"remove none there", [] { return removeAll(Text("  12345"), Text(",")); }, ok("  12345")},
      {"remove empty piece", [] { return removeAll(Text("a,b"), Text()); }, ok("a,b")},
      {"remove from empty", [] { return removeAll(Text(), Text(",")); }, ok("")},
      {"remove longer piece", [] { return removeAll(Text("ab"), Text("abc")); }, ok("ab")},
      {"remove without overlap", [] { return removeAll(Text("aaa"), Text("aa")); }, ok("a")},
      {"remove pieces", [] { return removeAll(Text("xabyabz"), Text("ab")); }, ok("xyz")},
      {"remove the whole", [] { return removeAll(Text("abab"), Text("abab")); }, ok("")},
  };
  for (const Case& c : cases) expectOutcome(outcomeOf(c.operation), c.want, c.what);
}

TEST(TextOperations, LengthsAndSizes) {
  EXPECT_EQ(textLength(Text()), 0);
  EXPECT_EQ(textLength(Text("abc")), 3);
  EXPECT_EQ(textLength(Text(kLongest)), 32750);
  EXPECT_EQ(textLength(blankText(32750)), 32750);
  EXPECT_EQ(textLength(repeatChar(32750, Text("a"))), 32750);
}

TEST(TextOperations, ArgumentsAreLeftUnchanged) {
  const Text line("DOOR,ONE LOG");
  const Text piece(",");
  Text a = removeAll(line, piece);
  Text b = joinText(line, piece);
  Text c = sliceText(line, 1, 4);
  EXPECT_EQ(line, Text("DOOR,ONE LOG"));
  EXPECT_EQ(piece, Text(","));
}

TEST(TextOperations, Store) {
  Text target("old");
  const Text value("new");
  storeText(target, value);
  EXPECT_EQ(target, Text("new"));
  storeText(target, target);
  EXPECT_EQ(target, Text("new"));
  storeText(target, Text());
  EXPECT_TRUE(target.empty());
}

// Every step's change of the count of live texts that are not empty.
TEST(TextSpace, CountsLiveTextsThatAreNotEmpty) {
  const size_t base = TextSpace::live();
  auto live = [base] { return static_cast<long>(TextSpace::live()) - static_cast<long>(base); };
  Text a("a");
  EXPECT_EQ(live(), 1);
  Text empty("");
  EXPECT_EQ(live(), 1);
  Text b(a);
  EXPECT_EQ(live(), 2);
  Text c(std::move(a));
  EXPECT_EQ(live(), 2);
  EXPECT_TRUE(a.empty());  // NOLINT: a moved-from text is empty
  { Text scratch("scratch"); }
  EXPECT_EQ(live(), 2);
  b = c;  // replaces a text that is not empty
  EXPECT_EQ(live(), 2);
  Text d;
  d = c;
  EXPECT_EQ(live(), 3);
  d = Text();
  EXPECT_EQ(live(), 2);
  c = std::move(b);  // c's text is released, b's moves over
  EXPECT_EQ(live(), 1);
  Text& alsoC = c;       // a self-move through another name, as a container's shuffle may do it
  c = std::move(alsoC);  // keeps the text
  EXPECT_EQ(live(), 1);
  EXPECT_EQ(c, Text("a"));
  storeText(d, c);
  EXPECT_EQ(live(), 2);
  storeText(d, empty);
  EXPECT_EQ(live(), 1);
  joinText(c, c);
  EXPECT_EQ(live(), 1);
  const int code = failureCode([] { joinText(Text(kLongest), Text("x")); });
  EXPECT_EQ(code, 15);
  EXPECT_EQ(live(), 1);
}

TEST(TextSpace, TheDefaultLimitHolds30719Texts) {
  ASSERT_EQ(TextSpace::limit(), 30719u);
  std::vector<Text> texts;
  texts.reserve(TextSpace::kDefaultLimit);
  while (TextSpace::live() < TextSpace::limit()) texts.emplace_back("x");
  EXPECT_EQ(failureCode([] { Text one_more("x"); }), 14);
  EXPECT_EQ(failureCode([&] { texts.emplace_back(""); }), 0);  // the empty text takes no room
  texts.pop_back();
  texts.pop_back();
  EXPECT_EQ(failureCode([&] { texts.emplace_back("x"); }), 0);
}

TEST(TextSpace, AFullSpaceRefusesNewTextsAndLeavesTheOldOnesAlone) {
  const Text value("value");
  const Text letter("l");
  Text target("target");
  Text empty;
  TextSpace::LimitGuard guard(TextSpace::live());
  const size_t full = TextSpace::live();

  struct Case {
    const char* what;
    std::function<void()> operation;
    int code;
  } cases[] = {
      {"make", [] { Text t("a"); }, 14},
      {"copy", [&] { Text t(value); }, 14},
      {"assign to empty", [&] { empty = value; }, 14},
      {"store into empty", [&] { storeText(empty, value); }, 14},
      {"join", [&] { joinText(value, value); }, 14},
      {"blank", [] { blankText(1); }, 14},
      {"char", [] { charFromCode(65); }, 14},
      {"repeat", [&] { repeatChar(1, value); }, 14},
      {"slice", [&] { sliceText(value, 1, 1); }, 14},
      {"leading", [&] { leadingText(value, 1); }, 14},
      {"remove", [&] { removeAll(value, Text()); }, 14},
      {"remove a byte", [&] { removeAll(value, letter); }, 14},
      {"store over a text", [&] { storeText(target, value); }, 0},
      {"store empty", [&] { storeText(empty, Text()); }, 0},
      {"empty results",
       [&] {
         blankText(0);
         sliceText(value, 9, 1);
         removeAll(value, value);
       },
       0},
      {"move",
       [&] {
         Text moved(std::move(target));
         target = std::move(moved);
       },
       0},
  };
  std::set<doorrpt::Location> places;
  for (const Case& c : cases) {
    const doorrpt::RunError error = failureOf(c.operation);
    EXPECT_EQ(static_cast<int>(error.code), c.code) << c.what;
    if (c.code != 0) {
      EXPECT_GE(error.location, 100u) << c.what;
      EXPECT_LE(error.location, 199u) << c.what;
      // Removing one byte or a longer piece is one operation, failing at one place.
      if (c.what != std::string_view("remove a byte")) {
        EXPECT_TRUE(places.insert(error.location).second) << c.what << " shares its place";
      }
    }
    EXPECT_EQ(TextSpace::live(), full) << c.what;
  }
  EXPECT_EQ(value.bytes(), "value");
  EXPECT_TRUE(empty.empty());
}

TEST(TextSpace, LimitGuardRestoresTheLimit) {
  {
    TextSpace::LimitGuard guard(5);
    EXPECT_EQ(TextSpace::limit(), 5u);
  }
  EXPECT_EQ(TextSpace::limit(), TextSpace::kDefaultLimit);
}

TEST(TextSpace, NoMemoryIsCode7AndLeavesTheOldTextsAlone) {
  const Text value(std::string(100, 'v'));
  Text target(std::string(50, 't'));
  const size_t before = TextSpace::live();
  auto withoutMemory = [](const std::function<void()>& operation) {
    return failureCode([&] {
      FailAllocations refuse;
      operation();
    });
  };
  EXPECT_EQ(withoutMemory([] { Text t{std::string_view(kLongest)}; }), 7);
  EXPECT_EQ(withoutMemory([&] { Text t(value); }), 7);
  EXPECT_EQ(withoutMemory([&] { storeText(target, value); }), 7);
  EXPECT_EQ(withoutMemory([&] { target = value; }), 7);
  EXPECT_EQ(withoutMemory([&] { joinText(value, value); }), 7);
  EXPECT_EQ(withoutMemory([] { blankText(100); }), 7);
  EXPECT_EQ(withoutMemory([&] { repeatChar(100, value); }), 7);
  EXPECT_EQ(withoutMemory([&] { removeAll(value, Text()); }), 7);
  EXPECT_EQ(withoutMemory([&] { removeAll(value, Text("t")); }), 7);
  EXPECT_EQ(TextSpace::live(), before);
  EXPECT_EQ(target, Text(std::string(50, 't')));
}

}  // namespace
