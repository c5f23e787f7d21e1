#pragma once
// Start-up of the audio module: the theme packages' "audio_clip" decoder, the AudioSource class,
// and the mixer's place in the frame loop's audio pass.
#include "engine/audio/audio_format.h"

namespace kestrava::audio {

struct AudioStartOptions {
  OutputFormat format{};     // the output: 48 kHz stereo unless told otherwise
  bool sound_device = true;  // live runs play through the machine's sound device when it has one
};

// The AudioSource class and the theme packages' "audio_clip" decoder; the engine's start-up
// (engine/startup) registers them.
void register_audio_classes();
void register_audio_decoders();

// Starts the mixer for a run: a fresh audio system of the format, and the audio pass in the frame
// loop (every audio source's fields reach the mixer, then the mixer produces the frame's samples;
// fixed-step runs: exactly one frame's worth at the loop's step; live runs: the sound device pulls
// them, or the measured frame time is mixed when there is none). The engine's start-up calls it;
// starting again replaces the earlier pass, so a frame never mixes twice.
void start_audio(AudioStartOptions options = {});
// Removes the audio pass and lets go of the mixer's sources and the sound device.
void stop_audio();
// Whether the audio pass is in the frame loop (tests).
bool audio_pass_installed();

// The frame rate a fixed step stands for, as a fraction: 1/30 s -> 30/1, 1001/30000 s -> 30000/1001.
// Steps of kMaxFrameSeconds and more give 1/kMaxFrameSeconds, steps of a microsecond and less 1000000.
struct FrameRate {
  long long num, den;
};
FrameRate frame_rate_of_step(double step_seconds);

}  // namespace kestrava::audio
