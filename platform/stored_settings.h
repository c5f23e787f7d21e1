#pragma once
// Stored settings: a durable key-value store of integers, floats and strings that lasts across runs.
// A missing key reads as the given default (0, 0.0 or the empty string); so does a key that holds
// a value of another type (each value keeps the type it was written with). A store that cannot be
// read or written throws std::runtime_error naming the store and the reason.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrava::settings {

using Value = std::variant<std::int32_t, float, std::string>;

struct Entry {
  std::string key;
  Value value;
};

std::int32_t get_int(std::string_view key, std::int32_t fallback = 0);
float get_float(std::string_view key, float fallback = 0.0f);
std::string get_string(std::string_view key, std::string_view fallback = {});
void set_int(std::string_view key, std::int32_t value);
void set_float(std::string_view key, float value);
void set_string(std::string_view key, std::string_view value);
bool has_key(std::string_view key);
void delete_key(std::string_view key);
// Every stored key in key order, with its value in its stored type.
std::vector<Entry> all();

}  // namespace kestrava::settings
