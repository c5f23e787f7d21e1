/*
 * Checks the byte offset applied to package archives and how that offset is chosen. Scrambling
 * subtracts it from each byte and descrambling adds it back, both modulo 256, so the two cancel
 * when given the same offset. An override set in the process wins over the environment variable,
 * which wins over the default.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <vector>

#include "platform/package_scramble.h"

namespace kestrava {
namespace {

// With offset 37, 255 becomes 292 - 256 = 36 and 219 becomes 256 - 256 = 0, while 200 gives 237
// without wrapping. Clamping would turn the first two and the last into 255.
TEST(PackageScramble, LoadingAddsTheOffsetAndWrapsWithoutClamping) {
  std::vector<std::uint8_t> stored = {255, 254, 0, 200, 219};
  descramble_package_bytes(stored, 37);
  EXPECT_EQ(stored, (std::vector<std::uint8_t>{36, 35, 37, 237, 0}));
}

TEST(PackageScramble, EveryByteValueAtEveryLengthRoundTrips) {
  // Lengths around the 64-byte blocks exercise the tail loop as well as the vector loop.
  for (std::size_t length : {0u, 1u, 15u, 63u, 64u, 65u, 1000u}) {
    std::vector<std::uint8_t> archive(length);
    // The count wraps after 255, so only the 1000-byte archive holds every byte value; the shorter
    // ones are there for their lengths.
    std::iota(archive.begin(), archive.end(), std::uint8_t{0});
    for (int offset : {0, 1, 37, 128, 255}) {
      std::vector<std::uint8_t> disk = archive;
      scramble_package_bytes(disk, static_cast<std::uint8_t>(offset));
      for (std::size_t i = 0; i < length; ++i)
        ASSERT_EQ(disk[i], static_cast<std::uint8_t>(archive[i] - offset)) << "length " << length << " byte " << i;
      descramble_package_bytes(disk, static_cast<std::uint8_t>(offset));
      ASSERT_EQ(disk, archive) << "length " << length << " offset " << offset;
    }
  }
}

// The whole text must be a decimal or 0x number from 0 to 255: no sign, spaces or trailing
// letters. The last case does not fit 32 bits, so overflow must be refused too.
TEST(PackageScramble, OffsetTextsParseAsOneByte) {
  struct Case {
    const char* text;
    std::optional<std::uint8_t> want;
  } cases[] = {
      {"0", 0}, {"37", 37}, {"255", 255}, {"0x2a", 42}, {"0XFF", 255},
      {"", std::nullopt}, {"256", std::nullopt}, {"-1", std::nullopt}, {"12abc", std::nullopt},
      {" 5", std::nullopt}, {"0x", std::nullopt}, {"0x100", std::nullopt}, {"99999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_package_scramble_offset(c.text), c.want) << '"' << c.text << '"';
}

class OffsetSetting : public ::testing::Test {
 protected:
  // Both settings belong to the process, so they are undone here even when an assertion ends a
  // test early.
  void TearDown() override {
    ::unsetenv(package_scramble_offset_variable);
    clear_package_scramble_offset_override();
  }
};

TEST_F(OffsetSetting, CommandLineBeatsEnvironmentBeatsDefault) {
  ::unsetenv(package_scramble_offset_variable);
  EXPECT_EQ(package_scramble_offset(), default_package_scramble_offset);
  EXPECT_NE(default_package_scramble_offset, 0) << "an offset of 0 would leave packages unscrambled";
  ::setenv(package_scramble_offset_variable, "99", 1);
  EXPECT_EQ(package_scramble_offset(), 99);
  set_package_scramble_offset(7);
  EXPECT_EQ(package_scramble_offset(), 7);
  clear_package_scramble_offset_override();
  EXPECT_EQ(package_scramble_offset(), 99);
  EXPECT_EQ(package_scramble_offset_problem(), "");
}

// 300 is refused as a whole, not cut down to its low byte, 300 - 256 = 44.
TEST_F(OffsetSetting, AnUnusableEnvironmentValueIsNamedAndTheDefaultStays) {
  ::setenv(package_scramble_offset_variable, "300", 1);
  EXPECT_EQ(package_scramble_offset(), default_package_scramble_offset);
  std::string problem = package_scramble_offset_problem();
  EXPECT_NE(problem.find("KESTRAVA_PACKAGE_OFFSET=\"300\""), std::string::npos) << problem;
  EXPECT_NE(problem.find("0 to 255"), std::string::npos) << problem;
}

}  // namespace
}  // namespace kestrava
