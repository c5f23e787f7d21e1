// The text record as a host sends it: a protocol line setting ThemePrepare's `data` to the text
// (the record is parsed from the value the line holds), then read back.
#include <string>

#include "tests/fuzz/fuzz_world.h"

int kestrava_fuzz_text_data(const std::uint8_t* data, std::size_t size) {
  using namespace kestrava;
  auto& host = fuzz::world();
  std::string line = R"({"cmd":"set","class":"ThemePrepare","field":"data","value":)";
  line.append(fuzz::text_of(data, size));
  line += "}";
  host.handle_line(line);
  host.handle_line(R"({"cmd":"get","class":"ThemePrepare","field":"data"})");
  return 0;
}
