// The C++ library's failures as the runtime throws them: caught as
// std::exception with the library's own text (formatted ones included), and
// the allocation failures still as bad_alloc.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// What a call throws: its text when it is a std::exception, "" when it
// throws nothing or something else.
std::string thrownText(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
  }
  return "";
}

// Positions and sizes the compiler cannot see through.
volatile size_t gEight = 8;
volatile size_t gThree = 3;

TEST(LibraryFailure, ThrowsTheLibrarysTextAsAStdException) {
  const struct {
    const char* name;
    std::function<void()> call;
    std::string text;
  } cases[] = {
      {"substr past the end", [] { (void)std::string("library").substr(gEight); },
       "basic_string::substr: __pos (which is 8) > this->size() (which is 7)"},
      {"vector at past the end", [] { (void)std::vector<int>(2).at(gThree); },
       "vector::_M_range_check: __n (which is 3) >= this->size() (which is 2)"},
      {"string beyond its largest size", [] {
         std::string text;
         text.reserve(text.max_size() + gThree - 2);
       },
       "basic_string::_M_create"},
      {"string insert past the end", [] { std::string("ab").insert(gThree, "x"); },
       "basic_string::replace: __pos (which is 3) > this->size() (which is 2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(thrownText(c.call), c.text) << c.name;
}

TEST(LibraryFailure, CatchAllAndBadAllocStillSeeWhatTheyCaughtBefore) {
  bool caught = false;
  try {
    (void)std::string("x").substr(gEight);
  } catch (...) {
    caught = true;
  }
  EXPECT_TRUE(caught);

  // A count whose byte size does not fit in size_t, and one that fits but
  // exceeds what the allocator may hand out.
  std::allocator<uint32_t> allocator;
  EXPECT_THROW((void)allocator.allocate(SIZE_MAX / 2 + gThree - 3), std::bad_array_new_length);
  std::allocator<uint16_t> small;
  EXPECT_THROW((void)small.allocate(SIZE_MAX / 2 - 3 + gThree), std::bad_alloc);
}

}  // namespace
