#pragma once
// The engine's side of input: what the driver or the device presses.
namespace kestrava::engine {

// The back key goes down in the next frame.
void press_back_key();
// Called by the frame loop at the start of each frame.
void begin_frame_input();
void reset_input();

}  // namespace kestrava::engine
