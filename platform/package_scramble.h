#pragma once
// The package scramble offset: on disk every byte of a theme package is the archive's byte minus this
// offset, modulo 256. The packer subtracts it, the loader adds it back. One default, defined here only;
// a run overrides it with the environment variable below or the command line (which wins).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrava {

inline constexpr std::uint8_t default_package_scramble_offset = 37;
inline constexpr const char* package_scramble_offset_variable = "KESTRAVA_PACKAGE_OFFSET";

// "0".."255", decimal or 0x-hex; anything else (blank, negative, 256, "12abc") is no offset.
std::optional<std::uint8_t> parse_package_scramble_offset(std::string_view text);

// The offset in force: the command-line override if set, else the environment variable, else the default.
// An environment value that does not parse is ignored here; package_scramble_offset_problem() names it.
std::uint8_t package_scramble_offset();
// Empty, or why the environment variable is unusable (for the app to report before it does any work).
std::string package_scramble_offset_problem();
// The command-line option; clear_package_scramble_offset_override() goes back to environment/default.
void set_package_scramble_offset(std::uint8_t offset);
void clear_package_scramble_offset_override();

// In place. descramble adds the offset (disk -> archive), scramble subtracts it (archive -> disk).
void descramble_package_bytes(std::span<std::uint8_t> bytes, std::uint8_t offset);
void scramble_package_bytes(std::span<std::uint8_t> bytes, std::uint8_t offset);

}  // namespace kestrava
