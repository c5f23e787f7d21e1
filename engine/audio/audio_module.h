#pragma once
// Start-up of the audio module: the theme packages' "audio_clip" decoder, the AudioSource class,
// and the mixer's place in the frame loop's audio pass.
#include "engine/audio/audio_format.h"

namespace kestrava::audio {

struct AudioStartOptions {
  OutputFormat format{};     // the output: 48 kHz stereo unless told otherwise
  bool sound_device = true;  // live runs play through the machine's sound device when it has one
};

// Call at start-up, after engine::reset_world() (which clears the frame loop's hooks); calling it
// again replaces the earlier audio pass.
void start_audio(AudioStartOptions options = {});

// Adds the audio pass to the frame loop: every audio source's fields reach the mixer, then the mixer
// produces the frame's samples (fixed-step runs: exactly one frame's worth at the loop's step; live
// runs: the sound device pulls them, or the measured frame time is mixed when there is none).
// Installing again replaces the earlier one. Returns the hook's handle.
int install_audio_pass(bool sound_device = true);

// Installs the audio pass unless it ran in this world's previous frame (or was installed in this
// one). Audio sources call it when they start playing, so a world whose owner never called
// start_audio() still mixes; start_audio() stays the way to choose the format and the device.
void ensure_audio_pass();

// Registers the theme packages' "audio_clip" decoder (done at start-up in whole-archive links).
void register_audio_clip_decoder();

// The frame rate a fixed step stands for, as a fraction: 1/30 s -> 30/1, 1001/30000 s -> 30000/1001.
// Steps of kMaxFrameSeconds and more give 1/kMaxFrameSeconds, steps of a microsecond and less 1000000.
struct FrameRate {
  long long num, den;
};
FrameRate frame_rate_of_step(double step_seconds);

}  // namespace kestrava::audio
