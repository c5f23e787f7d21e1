#include "engine/host_driver/protocol_lines.h"

#include <istream>
#include <streambuf>

namespace kestrava::host_driver {

ProtocolLine read_protocol_line(std::istream& in, std::size_t max_bytes) {
  ProtocolLine out;
  std::streambuf* buf = in.rdbuf();
  if (!buf || !in.good()) return out;
  using traits = std::streambuf::traits_type;
  bool any = false, too_long = false;
  // Byte by byte from the stream's own buffer, which reads the pipe in blocks: an over-long line is
  // dropped as it arrives instead of being held whole first.
  for (;;) {
    const auto c = buf->sbumpc();
    if (traits::eq_int_type(c, traits::eof())) {
      in.setstate(std::ios::eofbit);
      break;
    }
    any = true;
    const char ch = traits::to_char_type(c);
    if (ch == '\n') break;
    if (too_long) continue;
    if (out.text.size() == max_bytes) {
      too_long = true;
      std::string().swap(out.text);
      continue;
    }
    out.text.push_back(ch);
  }
  if (!any) return out;
  if (too_long) {
    out.kind = ProtocolLine::Kind::too_long;
    return out;
  }
  if (!out.text.empty() && out.text.back() == '\r') out.text.pop_back();
  out.kind = ProtocolLine::Kind::line;
  return out;
}

}  // namespace kestrava::host_driver
