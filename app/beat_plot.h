#pragma once
// The picture `kestrava beats --plot` writes: the level over time, the bias as a line across, and a
// mark under every frame that raised a beat, drawn with the engine's own raster and text.
#include <filesystem>
#include <string>

#include "app/beat_scan.h"
#include "engine/raster/surface.h"

namespace kestrava::app {

inline constexpr int kPlotWidth = 1600;
inline constexpr int kPlotHeight = 600;

struct PlotLabels {
  std::string title;     // the song's name
  std::string subtitle;  // multiplier, bias, beat count
};

raster::Surface draw_beat_plot(const BeatScan& scan, const BeatScanSettings& settings, const PlotLabels& labels,
                               int width = kPlotWidth, int height = kPlotHeight);

}  // namespace kestrava::app
