#pragma once
// Forced into every file of the fuzz build (CMakePresets.json, preset "fuzz"). Clang 14 knows no
// "f16c" for __builtin_cpu_supports; the fuzz build takes the plain paths of the raster kernels.
#define __builtin_cpu_supports(feature) 0
