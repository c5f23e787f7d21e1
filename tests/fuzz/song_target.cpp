// Song files through the audio decoder from memory: opened, decoded in the mixer's chunks up to a
// bound of output, sought back to the start and read again.
#include <memory>
#include <vector>

#include "engine/audio/audio_decoder.h"

int kestrava_fuzz_song(const std::uint8_t* data, std::size_t size) {
  using namespace kestrava::audio;
  constexpr std::size_t chunk = 1024;
  constexpr std::int64_t max_frames = 48000 * 20;  // a longer song only repeats the same paths
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
  try {
    AudioDecoder decoder(AudioOrigin::memory(bytes, "fuzz song"), OutputFormat{});
    std::vector<float> out(chunk * static_cast<std::size_t>(decoder.format().channels));
    decoder.estimated_frames();
    while (!decoder.at_end() && decoder.position() < max_frames)
      if (decoder.read(out.data(), chunk) == 0) break;
    decoder.seek(0);
    decoder.read(out.data(), chunk);
  } catch (const AudioError&) {
  }
  return 0;
}
