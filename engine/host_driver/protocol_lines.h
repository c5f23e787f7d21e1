#pragma once
// Reading the protocol's input lines with a bound: a host (or anything writing to the pipe) may send
// a line of any length, and holding all of it before parsing would cost memory without limit.
#include <cstddef>
#include <iosfwd>
#include <string>

namespace kestrava::host_driver {

// The longest line a command may take, in bytes before its newline (docs/host-protocol.md).
inline constexpr std::size_t kMaxLineBytes = std::size_t{16} << 20;

struct ProtocolLine {
  enum class Kind { line, too_long, end };
  Kind kind = Kind::end;
  std::string text;  // kind line: the line without its newline (and without a CR before it)
};

// Reads the next line from `in`. A line longer than `max_bytes` is read to its newline (or the end
// of input) and dropped as it goes, so that no more than `max_bytes` of it is ever held; it comes
// back as too_long with no text. `end`: nothing was left to read.
ProtocolLine read_protocol_line(std::istream& in, std::size_t max_bytes = kMaxLineBytes);

}  // namespace kestrava::host_driver
