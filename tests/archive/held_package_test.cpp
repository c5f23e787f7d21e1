// Package files held in memory: the package load reads the held bytes under their path, and once
// dropped the path reads from the disk again (where such a path names nothing).
#include <gtest/gtest.h>

#include "engine/archive/held_package_files.h"
#include "platform/theme_package.h"

namespace kestrava {
namespace {

TEST(HeldPackageFiles, AreReadUnderTheirPathUntilDropped) {
  const std::string path = "memory:/themes/card#1.pkg";
  EXPECT_THROW(read_package_file(path), PackageError);
  archive::hold_package_file(path, {1, 2, 3});
  EXPECT_EQ(read_package_file(path), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(read_package_file(path), (std::vector<std::uint8_t>{1, 2, 3}));  // a read leaves them held
  archive::hold_package_file(path, {4});
  EXPECT_EQ(read_package_file(path), std::vector<std::uint8_t>{4});
  EXPECT_FALSE(archive::held_package_file("memory:/themes/card#2.pkg"));
  archive::drop_package_file(path);
  try {
    read_package_file(path);
    ADD_FAILURE() << "a dropped file was still read";
  } catch (const PackageError& e) {
    EXPECT_NE(std::string(e.what()).find("Could not read file \"" + path + "\""), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace kestrava
