/*
 * Compares leading bytes with the signatures of known file formats and reads an image's size from
 * its header. content_kind_problem picks the test by kind and answers with an empty string when it
 * passes or the kind has none. image_size repeats the PNG and JPEG tests, then needs the bytes up
 * to the size fields, which in a JPEG can lie far beyond signature_bytes.
 */
#include "engine/archive/content_signature.h"

#include <cstring>

namespace kestrava::archive {
namespace {

bool starts(std::span<const std::uint8_t> b, std::string_view magic, std::size_t at = 0) {
  return b.size() >= at + magic.size() && std::memcmp(b.data() + at, magic.data(), magic.size()) == 0;
}

bool is_png(std::span<const std::uint8_t> b) { return starts(b, "\x89PNG\r\n\x1a\n"); }
bool is_jpeg(std::span<const std::uint8_t> b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

bool is_font(std::span<const std::uint8_t> b) {
  // The length is given because a view made from the literal alone would end at its first zero
  // byte, be empty and match everything.
  return starts(b, std::string_view("\x00\x01\x00\x00", 4)) || starts(b, "OTTO") || starts(b, "true") ||
         starts(b, "ttcf") || starts(b, "wOFF") || starts(b, "wOF2");
}

bool is_audio(std::span<const std::uint8_t> b) {
  if (starts(b, "ID3") || starts(b, "OggS") || starts(b, "fLaC") || starts(b, "ftyp", 4)) return true;
  if (starts(b, "RIFF") && starts(b, "WAVE", 8)) return true;
  // Eleven set bits: for FF FB, 0xFB & 0xE0 is 0xE0 and fits; for the FF D8 of a JPEG it is 0xC0
  // and does not.
  return b.size() >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0;  // MPEG audio or ADTS AAC frame sync
}

bool is_json_object(std::span<const std::uint8_t> b) {
  std::size_t i = starts(b, "\xEF\xBB\xBF") ? 3 : 0;
  while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n')) ++i;
  // A file of blanks shorter than signature_bytes is refused, since nothing more can follow.
  return i < b.size() ? b[i] == '{' : b.size() == signature_bytes;  // all blanks so far: let the parser decide
}

std::uint32_t be16(const std::uint8_t* p) { return (std::uint32_t(p[0]) << 8) | p[1]; }
std::uint32_t be32(const std::uint8_t* p) { return (be16(p) << 16) | be16(p + 2); }

}  // namespace

std::string content_kind_problem(std::string_view kind, std::span<const std::uint8_t> b) {
  if (kind == "texture" || kind == "sprite")
    return is_png(b) || is_jpeg(b) ? "" : "is not a PNG or JPEG image";
  if (kind == "font") return is_font(b) ? "" : "is not a TrueType, OpenType or WOFF font";
  if (kind == "audio_clip") return is_audio(b) ? "" : "is not an MP3, AAC/M4A, OGG, WAV or FLAC file";
  if (kind == "template" || kind == "animation_clip" || kind == "animator_controller")
    return is_json_object(b) ? "" : "is not a JSON object";
  return {};
}

std::optional<ImageSize> image_size(std::span<const std::uint8_t> b) {
  if (is_png(b)) {
    // The chunk name is at 12, after the 8 signature bytes and a 4 byte length; width and height
    // follow at 16 and 20.
    if (b.size() < 24 || !starts(b, "IHDR", 12)) return std::nullopt;
    return ImageSize{static_cast<int>(be32(&b[16])), static_cast<int>(be32(&b[20]))};
  }
  if (!is_jpeg(b)) return std::nullopt;
  // Walk the marker segments up to the first start-of-frame, which holds the size.
  std::size_t i = 2;
  while (i + 4 <= b.size()) {
    if (b[i] != 0xFF) return std::nullopt;
    std::uint8_t marker = b[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += 2;
      continue;
    }
    std::uint32_t length = be16(&b[i + 2]);
    if (length < 2) return std::nullopt;
    // C4, C8 and CC lie in the range but are not frame headers.
    bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (i + 9 > b.size()) return std::nullopt;
      return ImageSize{static_cast<int>(be16(&b[i + 7])), static_cast<int>(be16(&b[i + 5]))};
    }
    // The length counts its own two bytes but not the marker's: from i = 2, a length of 16 leads
    // to the next marker at 20.
    i += 2 + length;
  }
  return std::nullopt;
}

}  // namespace kestrava::archive
