// The one reader of whole-number option values (batch, worker, render, the Redis address): what it
// takes, what it refuses, and the words of a refusal.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/cli.h"

namespace kestrava::testing {
namespace {

TEST(CliWholeNumber, TakesOnlyAWholeNumberInRange) {
  struct Case {
    std::string text;
    int lo, hi;
    std::optional<int> read;
  } cases[] = {
      {"3", 1, 64, 3},
      {"1", 1, 64, 1},
      {"64", 1, 64, 64},
      {"0", 0, 1000000, 0},
      {"-5", -10, 10, -5},
      {"007", 1, 64, 7},
      // Out of range, either side.
      {"0", 1, 64, std::nullopt},
      {"65", 1, 64, std::nullopt},
      {"-11", -10, 10, std::nullopt},
      // Not a number.
      {"three", 1, 64, std::nullopt},
      {"0x10", 1, 64, std::nullopt},
      {"-", 1, 64, std::nullopt},
      // Trailing or leading junk: nothing but the number.
      {"63x", 1, 65535, std::nullopt},
      {"1.5", 1, 64, std::nullopt},
      {"3 ", 1, 64, std::nullopt},
      {" 3", 1, 64, std::nullopt},
      {"+3", 1, 64, std::nullopt},
      {std::string("3\0", 2), 1, 64, std::nullopt},
      {"", 0, 64, std::nullopt},
      // Past what an int holds: refused, never wrapped into range.
      {"4294967299", 1, 64, std::nullopt},
      {"99999999999999999999999999999999", 0, 2147483647, std::nullopt},
      {"-99999999999999999999999999999999", -2147483647 - 1, 0, std::nullopt},
      {"2147483647", 0, 2147483647, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\" in " + std::to_string(c.lo) + ".." + std::to_string(c.hi));
    EXPECT_EQ(app::cli::whole_number_in(c.text, c.lo, c.hi), c.read);
    if (c.read) {
      EXPECT_EQ(app::cli::whole_number("--jobs", c.text, c.lo, c.hi), *c.read);
    } else {
      try {
        app::cli::whole_number("--jobs", c.text, c.lo, c.hi);
        ADD_FAILURE() << "taken";
      } catch (const app::cli::UsageError& e) {
        EXPECT_STREQ(e.what(), app::cli::not_a_whole_number("--jobs", c.text, c.lo, c.hi).c_str());
      }
    }
  }
}

TEST(CliWholeNumber, ARefusalNamesTheOptionTheTextAndTheRange) {
  try {
    app::cli::whole_number("--lease", "9x", 1, 86400);
    ADD_FAILURE() << "taken";
  } catch (const app::cli::UsageError& e) {
    EXPECT_EQ(std::string(e.what()), "--lease: \"9x\" is not a whole number from 1 to 86400");
  }
}

}  // namespace
}  // namespace kestrava::testing
