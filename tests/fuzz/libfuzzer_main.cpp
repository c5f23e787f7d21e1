// The libFuzzer side of a fuzz target: KESTRAVA_FUZZ_ENTRY names the target's entry function.
#include <cstddef>
#include <cstdint>

int KESTRAVA_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return KESTRAVA_FUZZ_ENTRY(data, size);
}
