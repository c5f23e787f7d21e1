// Loading phone photos at the photo loading size. Target: a 12-megapixel JPEG in under 60 ms on one
// core (the loader is single-threaded).
#include <benchmark/benchmark.h>
#include <png.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <webp/encode.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "engine/image/area_downscale.h"
#include "engine/image/image_loader.h"

namespace kestrava::image {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Photo-like content: broad gradients, some texture and sensor-like noise, so that the entropy
// decoder has a realistic amount of work (a few MB at quality 90, like a phone's file).
std::vector<std::uint8_t> photo_pixels(int w, int h) {
  // Rows are packed, w * 4 bytes each and top row first, and the encoders below depend on that.
  // The cast makes the whole product a size_t, so a larger photo does not overflow int.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  // The fixed seed gives the same pixels on every run, so file sizes and times can be compared
  // between runs.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> noise(-10, 10);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double fx = static_cast<double>(x) / w, fy = static_cast<double>(y) / h;
      const double texture = 30 * std::sin(x * 0.05 + 3 * std::sin(y * 0.013)) * std::cos(y * 0.031);
      std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * w + x) * 4;
      // Converting a double outside 0 to 255 to a byte is undefined, hence the clamps. Red reaches
      // at most 60 + 150 + 30 + 10 = 250 and at least 60 - 30 - 10 = 20, so as the numbers stand
      // they do not flatten the noise.
      p[0] = static_cast<std::uint8_t>(std::clamp(60 + 150 * fx + texture + noise(random), 0.0, 255.0));
      p[1] = static_cast<std::uint8_t>(std::clamp(90 + 100 * fy - texture / 2 + noise(random), 0.0, 255.0));
      p[2] = static_cast<std::uint8_t>(std::clamp(180 - 120 * fx * fy + texture + noise(random), 0.0, 255.0));
      p[3] = 255;
    }
  }
  return rgba;
}

// Pitch 0 tells TurboJPEG that rows are packed. With a null buffer and size 0 it allocates the
// output itself, so the bytes are copied out before tjFree releases them.
Bytes jpeg_photo(int w, int h) {
  const auto rgba = photo_pixels(w, h);
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(handle, rgba.data(), w, 0, h, TJPF_RGBA, &out, &size, TJSAMP_420, 90, 0);
  Bytes bytes(out, out + size);
  tjFree(out);
  tjDestroy(handle);
  return bytes;
}

// The same JPEG with EXIF orientation 6, as a phone held upright writes it.
Bytes with_orientation_6(const Bytes& jpeg) {
  const Bytes app1 = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                      0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
  // The segment goes straight after the two-byte start-of-image marker, ahead of all other
  // segments. The input must therefore hold at least two bytes.
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), app1.begin(), app1.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// Encoded at the first call and then shared. Callers fetch it outside their timed loops, so the
// encoding does not count as loading.
const Bytes& jpeg_12mp() {
  static const Bytes bytes = jpeg_photo(4000, 3000);
  return bytes;
}

// Written once, removed when the benchmark ends.
struct TempJpeg {
  // The process id keeps two benchmark runs on one machine from writing or removing each other's
  // file.
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kestrava-bench-12mp-" + std::to_string(::getpid()) + ".jpg");
  TempJpeg() {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // anyone can open the path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg_12mp().data()), static_cast<std::streamsize>(jpeg_12mp().size()));
  }
  ~TempJpeg() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::filesystem::remove(path, ec);
  }
};

const std::filesystem::path& jpeg_12mp_file() {
  static const TempJpeg file;
  return file.path;
}

// Width and height are those expected after scaling and turning. The error is tested first because
// the image is dereferenced only once loading has succeeded.
void check(benchmark::State& state, const LoadResult& result, int width, int height) {
  if (!result) {
    state.SkipWithError(result.error.c_str());
  } else if (result.image->width != width || result.image->height != height) {
    state.SkipWithError("unexpected size");
  }
}

// Bytes must hold a 4000 x 3000 JPEG, since the buffer and the decode call are fixed to that size.
// The buffer and handle are made before the clock starts. The minimum of the runs is returned
// because other load can only add time; with no runs the result would be 1e300.
double full_size_decode_ms(const Bytes& bytes, int runs) {
  std::vector<std::uint8_t> rgba(4000u * 3000u * 4u);
  tjhandle handle = tjInitDecompress();
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    tjDecompress2(handle, const_cast<unsigned char*>(bytes.data()), bytes.size(), rgba.data(), 4000, 0, 3000,
                  TJPF_RGBA, 0);
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  tjDestroy(handle);
  return best;
}

// The headline figure. Also reports, measured in the same run, the best full-size decode of the
// same file and the ratio, which stays meaningful on a busy machine.
void BM_Jpeg12MegapixelFileAt1080(benchmark::State& state) {
  // Fetched before the loop, so encoding and writing the file stay out of the figure.
  const auto& path = jpeg_12mp_file();
  double best = 1e300;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    LoadResult result = load_image_file(path, 1080);
    // The clock is read before the check, so best covers only the load: reading, decoding and
    // scaling.
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    // The longer side becomes 1080 and the other follows: 3000 * 1080 / 4000 = 810.
    check(state, result, 1080, 810);
    benchmark::DoNotOptimize(result);
  }
  // Runs after the loop, so these five decodes do not add to the benchmark's own time.
  const double full = full_size_decode_ms(jpeg_12mp(), 5);
  state.counters["file_MB"] = static_cast<double>(jpeg_12mp().size()) / 1e6;
  state.counters["best_ms"] = best;
  state.counters["full_decode_best_ms"] = full;
  // Both are milliseconds. Below 1, loading the file and scaling it takes less time than a
  // full-size decode alone; 30 ms against 60 ms gives 0.5.
  state.counters["ratio_to_full_decode"] = best / full;
}
BENCHMARK(BM_Jpeg12MegapixelFileAt1080)->Unit(benchmark::kMillisecond);

void BM_Jpeg12MegapixelOrientation6At1080(benchmark::State& state) {
  const Bytes bytes = with_orientation_6(jpeg_12mp());
  for (auto _ : state) {
    LoadResult result = load_image_bytes(bytes, "phone.jpg", 1080);
    // Orientation 6 is a quarter turn, so the sides swap and the height is now the longer one.
    check(state, result, 810, 1080);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_Jpeg12MegapixelOrientation6At1080)->Unit(benchmark::kMillisecond);

// For comparison: the same file decoded at full size, as a loader without scaled decoding would.
void BM_Jpeg12MegapixelFullSizeDecodeOnly(benchmark::State& state) {
  const Bytes& bytes = jpeg_12mp();
  // The buffer and handle are reused by all iterations, which leaves only the decoding in the
  // measurement.
  std::vector<std::uint8_t> rgba(4000u * 3000u * 4u);
  tjhandle handle = tjInitDecompress();
  for (auto _ : state) {
    tjDecompress2(handle, const_cast<unsigned char*>(bytes.data()), bytes.size(), rgba.data(), 4000, 0, 3000,
                  TJPF_RGBA, 0);
    benchmark::DoNotOptimize(rgba.data());
  }
  tjDestroy(handle);
}
BENCHMARK(BM_Jpeg12MegapixelFullSizeDecodeOnly)->Unit(benchmark::kMillisecond);

// The area filter alone, from the JPEG's 3/8 decoding scale to the target.
void BM_AreaDownscale1500To1080(benchmark::State& state) {
  // 3/8 of 4000 x 3000 is 1500 x 1125. Both axes then shrink by the same factor, 1500 / 1080 =
  // 1125 / 810, about 1.39.
  const auto rgba = photo_pixels(1500, 1125);
  for (auto _ : state) {
    DecodedImage out = downscale_area(rgba.data(), 1500, 1125, 1080, 810, true);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_AreaDownscale1500To1080)->Unit(benchmark::kMillisecond);

void BM_AreaDownscaleWithAlpha4000To1080(benchmark::State& state) {
  auto rgba = photo_pixels(4000, 3000);
  // Starting at 3 and stepping by 4 touches only alpha. The values run 3, 7, 11 and so on,
  // wrapping at 251, so the filter meets everything from 0 to 250 instead of one constant.
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = static_cast<std::uint8_t>(i % 251);
  for (auto _ : state) {
    DecodedImage out = downscale_area(rgba.data(), 4000, 3000, 1080, 810, false);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_AreaDownscaleWithAlpha4000To1080)->Unit(benchmark::kMillisecond);

void BM_Png12MegapixelAt1080(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles the
  // iteration count, and encoding 12 megapixels each time would be slow.
  static const Bytes bytes = [] {
    const auto rgba = photo_pixels(4000, 3000);
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = 4000;
    png.height = 3000;
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed. The second call writes the data and
    // sets size to the bytes really used, hence the resize.
    png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr);
    Bytes out(size);
    png_image_write_to_memory(&png, out.data(), &size, 0, rgba.data(), 0, nullptr);
    out.resize(size);
    return out;
  }();
  for (auto _ : state) {
    LoadResult result = load_image_bytes(bytes, "photo.png", 1080);
    check(state, result, 1080, 810);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_Png12MegapixelAt1080)->Unit(benchmark::kMillisecond);

void BM_Webp12MegapixelAt1080(benchmark::State& state) {
  static const Bytes bytes = [] {
    const auto rgba = photo_pixels(4000, 3000);
    std::uint8_t* out = nullptr;
    // The stride is in bytes, 4 for each pixel. The output belongs to libwebp, so it is copied and
    // then released with WebPFree.
    const std::size_t size = WebPEncodeRGBA(rgba.data(), 4000, 3000, 4000 * 4, 85, &out);
    Bytes b(out, out + size);
    WebPFree(out);
    return b;
  }();
  for (auto _ : state) {
    LoadResult result = load_image_bytes(bytes, "photo.webp", 1080);
    check(state, result, 1080, 810);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_Webp12MegapixelAt1080)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrava::image

BENCHMARK_MAIN();
