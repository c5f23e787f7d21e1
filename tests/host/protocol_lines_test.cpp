// The protocol's line reader with a small bound: lines as `kestrava host` takes them, and lines
// over the bound dropped to their newline while the next one still arrives whole.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/host_driver/protocol_lines.h"

namespace kestrava::testing {
namespace {

using host_driver::ProtocolLine;

// Every line of `input` as text, "<too long>" for a dropped one.
std::vector<std::string> read_all(const std::string& input, std::size_t max_bytes) {
  std::istringstream in(input);
  std::vector<std::string> out;
  for (int guard = 0; guard < 100; ++guard) {
    ProtocolLine line = host_driver::read_protocol_line(in, max_bytes);
    if (line.kind == ProtocolLine::Kind::end) return out;
    out.push_back(line.kind == ProtocolLine::Kind::too_long ? "<too long>" : line.text);
  }
  ADD_FAILURE() << "the reader never reached the end";
  return out;
}

TEST(ProtocolLines, LinesUpToTheBoundArriveAndLongerOnesAreDroppedToTheirNewline) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string input;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a\nb", {"a", "b"}},                           // the last line needs no newline
      {"a\r\nb\r\n", {"a", "b"}},                     // a CR before the newline goes too
      {"abcd\nxy\n", {"abcd", "xy"}},                 // exactly the bound
      {"abcde\nxy\n", {"<too long>", "xy"}},          // one byte over
      {"abcdefghijklmnop\n\nxy", {"<too long>", "", "xy"}},
      {"abcdefgh", {"<too long>"}},                   // over the bound at the end of input
      {std::string("a\0c\n", 4), {std::string("a\0c", 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(read_all(c.input, 4), c.lines);
  }
}

}  // namespace
}  // namespace kestrava::testing
