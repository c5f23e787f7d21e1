#pragma once
// The five passes of the bloom shader ("Hidden/VideoBloom"): 0 a blur step, 1 the last (partial)
// blur step, 2 the bright pass, 3 the composite with add, 4 with screen.
//
// A blur step is the mean of four bilinear samples at +-("_Param0".x, .y) and +-(.z, .w) texels;
// the last step moves the image "_Param2" (0..1) of the way towards one more step. Between images
// of one size both run as a fixed stencil of texels in 16-bit fixed point, rows on the thread pool
// in the widest vector variant (engine/raster/blur_spans.h). Half-float targets of the bright pass
// and the blur steps are kept as unorm16, so the chain converts nothing between steps; the
// composite reads them as they are. The bright pass keeps what exceeds
// "_Param2"; the composite adds (or screens) "_MediumBloom" x "_Param0".x and "_LargeBloom" x
// "_Param0".y, tinted by "_Param1", over the frame.
#include "engine/render/kernel_shader.h"

namespace kestrava::render {

void bloom_blur_step(const PassContext& ctx);
void bloom_last_blur_step(const PassContext& ctx);
void bloom_bright_pass(const PassContext& ctx);
void bloom_composite_add(const PassContext& ctx);
void bloom_composite_screen(const PassContext& ctx);

}  // namespace kestrava::render
