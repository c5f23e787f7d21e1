/*
 * Adds a one-byte offset to every byte of a package buffer in place, or takes it off again, and
 * settles which offset applies. An offset set by the process wins, then the environment variable
 * if it parses as a byte, then the default. Scrambling adds the offset's complement modulo 256, so
 * descrambling with the same offset restores the bytes.
 */
#include "platform/package_scramble.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace kestrava {
namespace {

// -1: no override.
std::atomic<int> offset_override{-1};

// GCC/Clang vector extension: sixteen byte lanes added with wrap-around, one SSE2 instruction per block,
// so the loop runs at memory speed even at -O2 where the auto-vectoriser may not kick in.
using Lanes = std::uint8_t __attribute__((vector_size(16)));

void add_to_every_byte(std::span<std::uint8_t> bytes, std::uint8_t value) {
  std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  std::size_t i = 0;
  Lanes add;
  std::memset(&add, value, sizeof add);
  // Each round takes 64 bytes; memcpy lets the span start at any address. Of 100 bytes, 64 go here
  // and 36 through the loop below.
  for (; i + 4 * sizeof(Lanes) <= n; i += 4 * sizeof(Lanes)) {
    Lanes a, b, c, d;
    std::memcpy(&a, p + i, sizeof a);
    std::memcpy(&b, p + i + 16, sizeof b);
    std::memcpy(&c, p + i + 32, sizeof c);
    std::memcpy(&d, p + i + 48, sizeof d);
    a += add;
    b += add;
    c += add;
    d += add;
    std::memcpy(p + i, &a, sizeof a);
    std::memcpy(p + i + 16, &b, sizeof b);
    std::memcpy(p + i + 32, &c, sizeof c);
    std::memcpy(p + i + 48, &d, sizeof d);
  }
  for (; i < n; ++i) p[i] = static_cast<std::uint8_t>(p[i] + value);
}

}  // namespace

std::optional<std::uint8_t> parse_package_scramble_offset(std::string_view text) {
  int base = 10;
  // "0x1F" gives 31. A bare "0x" is too short to count as a prefix and fails below, where decimal
  // parsing stops at the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be used up, so "12a" fails, as does 256.
  if (ec != std::errc{} || end != text.data() + text.size() || value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

std::uint8_t package_scramble_offset() {
  int forced = offset_override.load();
  // Zero is a valid override, which is why -1 marks none.
  if (forced >= 0) return static_cast<std::uint8_t>(forced);
  if (const char* env = std::getenv(package_scramble_offset_variable)) {
    if (auto parsed = parse_package_scramble_offset(env)) return *parsed;
  }
  return default_package_scramble_offset;
}

std::string package_scramble_offset_problem() {
  const char* env = std::getenv(package_scramble_offset_variable);
  if (!env || parse_package_scramble_offset(env)) return {};
  return std::string(package_scramble_offset_variable) + "=\"" + env +
         "\" is not a byte (0 to 255); the package scramble offset stays " +
         std::to_string(package_scramble_offset());
}

void set_package_scramble_offset(std::uint8_t offset) { offset_override.store(offset); }
void clear_package_scramble_offset_override() { offset_override.store(-1); }

void descramble_package_bytes(std::span<std::uint8_t> bytes, std::uint8_t offset) {
  add_to_every_byte(bytes, offset);
}

void scramble_package_bytes(std::span<std::uint8_t> bytes, std::uint8_t offset) {
  // With offset 3 this adds 253, so 10 becomes 7; offset 0 gives 256, which the cast turns into 0.
  add_to_every_byte(bytes, static_cast<std::uint8_t>(256 - offset));
}

}  // namespace kestrava
