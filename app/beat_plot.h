#pragma once
// The picture `kestrava beats --plot` writes: the level over time, the bias as a line across, and a
// mark under every frame that raised a beat, drawn with the engine's own raster and text.
#include <filesystem>
#include <string>
#include <vector>

#include "app/beat_scan.h"
#include "engine/raster/surface.h"

namespace kestrava::app {

inline constexpr int kPlotWidth = 1600;
inline constexpr int kPlotHeight = 600;

struct PlotLabels {
  std::string title;     // the song's name
  std::string subtitle;  // multiplier, bias, beat count
};

// What may be drawn over the level: known kicks (green, with their scores in mind), or else an onset
// curve of our own (grey, scaled to the plot), and the frames to show.
struct PlotOverlay {
  std::size_t first_frame = 0;                // the zoom: frames first_frame .. end_frame - 1
  std::size_t end_frame = static_cast<std::size_t>(-1);
  std::vector<double> kicks;                  // seconds
  std::vector<float> onset;                   // one a frame, any scale; empty: none
};

// Rising crossings are marked orange above the level's strip, falling ones purple below it.
raster::Surface draw_beat_plot(const BeatScan& scan, const BeatScanSettings& settings, const PlotLabels& labels,
                               const PlotOverlay& overlay = {}, int width = kPlotWidth, int height = kPlotHeight);

}  // namespace kestrava::app
