#pragma once
// The engine's view of every audio source component alive (main thread only).
#include <cstddef>

namespace kestrava::audio {

// Hands every live source's fields to the mixer; the audio pass runs it before mixing.
void sync_audio_sources();
std::size_t audio_source_count();

}  // namespace kestrava::audio
