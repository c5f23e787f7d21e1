#include "engine/audio/file_location.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "engine/audio/audio_format.h"

namespace kestrava::audio {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only `text` is lowered, so `prefix` must be given in lower case.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

bool exists(const std::string& path) {
  std::error_code ec;
  // With an error code passed in, a failed lookup counts as "not there" instead of throwing.
  return std::filesystem::exists(path, ec);
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41" gives 4 * 16 + 1 = 65, "A", while a trailing
    // "%4" is copied as it is. Decoded output is not scanned again, so "%2541" ends as "%41".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string local_path_from_location(std::string_view location) {
  std::string_view rest;
  if (starts_with_nocase(location, "file://")) {
    rest = location.substr(7);
    // Removes the 9 letters of "localhost" but keeps the slash: "localhost/x.mp3" becomes
    // "/x.mp3".
    if (starts_with_nocase(rest, "localhost/")) rest.remove_prefix(9);
  } else {
    const auto colon = location.find("://");
    if (colon != std::string_view::npos && colon > 1)  // "C://..." is a drive, not a scheme
      throw AudioError("'" + std::string(location) + "': only file:// locations can be read");
    if (location.empty()) throw AudioError("an empty location names no file");
    return std::string(location);
  }
  // "file:///C:/Music/a.mp3" names a drive path.
  if (rest.size() >= 3 && rest[0] == '/' && std::isalpha(static_cast<unsigned char>(rest[1])) && rest[2] == ':')
    rest.remove_prefix(1);
  if (rest.empty()) throw AudioError("'" + std::string(location) + "' names no file");
  std::string decoded = percent_decode(rest);
  // When neither file exists the decoded path is returned, and opening it reports the error.
  if (decoded != rest && !exists(decoded) && exists(std::string(rest))) return std::string(rest);
  return decoded;
}

}  // namespace kestrava::audio
