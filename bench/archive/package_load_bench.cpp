// Theme package loading: de-scrambling on its own (memory speed), and the whole road of a 20 MB
// package as the package load routine walks it: read the file, de-scramble, open on the load
// worker, load the template. A plain read of the same file is measured beside it for the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/archive/load_worker.h"
#include "engine/archive/zip_writer.h"
#include "platform/component_registry.h"
#include "platform/package_scramble.h"
#include "platform/theme_package.h"

namespace kestrava {
namespace {

// Has one field of each kind a template can fill here: a number, a string, a reference to another
// object and a reference to an asset.
class PhotoSlot : public Component {
 public:
  float speed = 1;
  std::string label;
  Ref<SceneObject> partner;
  AssetRef<Asset> picture;
};

void register_photo_slot() {
  define_class<PhotoSlot>("PhotoSlot", [](auto& c) {
    c.field("speed", &PhotoSlot::speed);
    c.field("label", &PhotoSlot::label);
    c.field("partner", &PhotoSlot::partner);
    c.field("picture", &PhotoSlot::picture);
  });
}

// Nine photos of 2 MiB and a song of the same size make up the 20 MiB of the package; the template
// and manifest add little.
constexpr int kPhotos = 9;
constexpr std::size_t kPhotoBytes = 2u << 20;  // stored as authored: already compressed, so random

// The fixed seed gives the same bytes on every run, so results can be compared between runs.
std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned seed) {
  std::vector<std::uint8_t> b(n);
  std::mt19937 rng(seed);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// A template of 300 objects in 30 groups; every object has a component, a tenth point at a photo.
nlohmann::json theme_template() {
  nlohmann::json groups = nlohmann::json::array();
  // 30 groups, each with 9 slots below it, give 30 + 270 = 300 objects, not counting the root.
  for (int g = 0; g < 30; ++g) {
    nlohmann::json kids = nlohmann::json::array();
    for (int k = 0; k < 9; ++k) {
      nlohmann::json fields = {{"speed", 0.5 + k}, {"label", "slot " + std::to_string(k)},
                               {"partner", "Theme/Group" + std::to_string(g)}};
      // Only the first slot of a group names a photo, 30 references in all. The remainder makes
      // groups share them: groups 0, 9, 18 and 27 all use photo0, and each of the nine photos is
      // named at least three times.
      if (k == 0) fields["picture"] = "photos/photo" + std::to_string(g % kPhotos) + ".png";
      kids.push_back({{"name", "Slot" + std::to_string(k)},
                      {"transform", {{"position", {k, g, 0}}, {"rotation", {0, 0, k * 10}}}},
                      {"components", {{{"class", "PhotoSlot"}, {"fields", fields}}}}});
    }
    groups.push_back({{"name", "Group" + std::to_string(g)}, {"children", kids}});
  }
  return {{"name", "Theme"}, {"components", {{{"class", "PhotoSlot"}}}}, {"children", groups}};
}

struct PackageFile {
  std::filesystem::path path;
  std::size_t size = 0;
};

const PackageFile& package_file() {
  // Built on the first call and shared by the benchmarks after that. The call also registers
  // `PhotoSlot`, so a benchmark that loads the template has to come through here first.
  static PackageFile file = [] {
    register_photo_slot();  // the template's class, checked when the package is built
    nlohmann::json assets = nlohmann::json::array({{{"path", "templates/Theme.json"}, {"kind", "template"}},
                                                   {{"path", "audio/song.mp3"}, {"kind", "audio_clip"}}});
    std::vector<archive::ZipWriteEntry> entries;
    std::string tpl = theme_template().dump();
    entries.push_back({"templates/Theme.json", {tpl.begin(), tpl.end()}, true});
    std::vector<std::uint8_t> song = random_bytes(2u << 20, 99);
    // The random bytes are given the opening mark of an ID3 tag, as an MP3 file may have; the
    // photos below get the eight-byte PNG signature in the same way.
    song[0] = 'I', song[1] = 'D', song[2] = '3';
    entries.push_back({"audio/song.mp3", song, false});
    for (int i = 0; i < kPhotos; ++i) {
      std::string path = "photos/photo" + std::to_string(i) + ".png";
      std::vector<std::uint8_t> photo = random_bytes(kPhotoBytes, i);
      std::copy_n("\x89PNG\r\n\x1a\n", 8, photo.begin());
      entries.push_back({path, photo, false});
      assets.push_back({{"path", path}, {"kind", "texture"}});
    }
    std::string manifest = nlohmann::json{{"format", "kestrava-theme-package"}, {"version", 1}, {"assets", assets}}.dump();
    // The manifest can be written only after the loop has listed every photo, yet it is placed as
    // the first entry of the archive.
    entries.insert(entries.begin(), {"manifest.json", {manifest.begin(), manifest.end()}, true});
    std::vector<std::uint8_t> bytes = *archive::write_zip(entries);
    // The finished archive is scrambled as a whole, so every reader must de-scramble with this
    // same offset before opening it.
    scramble_package_bytes(bytes, default_package_scramble_offset);
    PackageFile f{std::filesystem::temp_directory_path() / "kestrava-bench-20mb.pkg", bytes.size()};
    // The temporary stream closes at the end of this statement, so the file is fully written
    // before its path is handed out.
    std::ofstream(f.path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return f;
  }();
  return file;
}

// Reads at most `size` bytes; a shorter file gives a shorter vector.
std::vector<std::uint8_t> read_whole(const std::filesystem::path& path, std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::size_t got = std::fread(bytes.data(), 1, size, f);
  std::fclose(f);
  bytes.resize(got);
  return bytes;
}

void BM_Descramble(benchmark::State& state) {
  std::vector<std::uint8_t> bytes = random_bytes(static_cast<std::size_t>(state.range(0)), 1);
  for (auto _ : state) {
    // Works in place, so each pass takes the output of the last one as its input. The contents do
    // not matter here, only the time.
    descramble_package_bytes(bytes, default_package_scramble_offset);
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
// 64 KiB shows the speed on a small buffer, 20 MiB the speed at the size of the whole package.
BENCHMARK(BM_Descramble)->Arg(64 << 10)->Arg(20 << 20);

// The file read alone: what the load is compared with.
void BM_ReadPackageFile(benchmark::State& state) {
  const PackageFile& file = package_file();
  // The temporary vector dies within the iteration, so allocating and freeing it are part of the
  // time.
  for (auto _ : state) benchmark::DoNotOptimize(read_whole(file.path, file.size).data());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size));
}
BENCHMARK(BM_ReadPackageFile)->Unit(benchmark::kMillisecond);

// Opening the archive on the worker (directory, manifest, entry checks) from bytes in memory.
void BM_OpenPackage20MB(benchmark::State& state) {
  const PackageFile& file = package_file();
  std::vector<std::uint8_t> archive = read_whole(file.path, file.size);
  descramble_package_bytes(archive, default_package_scramble_offset);
  for (auto _ : state) {
    state.PauseTiming();
    // The load takes its bytes by move, so each iteration needs a new copy; the pause keeps
    // copying 20 MB out of the figure.
    std::vector<std::uint8_t> bytes = archive;
    state.ResumeTiming();
    auto load = load_package_from_bytes_async(std::move(bytes));
    load->wait();
    (*load->result())->release(true);
  }
}
// Real time is used because the work is done on the worker: the CPU time of this thread would
// leave it out.
BENCHMARK(BM_OpenPackage20MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The template alone: 300 objects with their components, and the nine 2 MB photos they name
// (read from the archive and checked against their CRC).
void BM_LoadTemplate(benchmark::State& state) {
  const PackageFile& file = package_file();
  std::vector<std::uint8_t> bytes = read_whole(file.path, file.size);
  descramble_package_bytes(bytes, default_package_scramble_offset);
  auto load = load_package_from_bytes_async(std::move(bytes));
  load->wait();
  // The package is opened once, before the loop, and stays open, so the timed part is the template
  // load alone.
  ThemePackageRef package = *load->result();
  for (auto _ : state) {
    auto tpl = package->load_template_async("Theme");
    tpl->wait();
    benchmark::DoNotOptimize(tpl->result());
    state.PauseTiming();
    // Unloading is not timed, but it must be complete: the handle is dropped, the worker is left
    // to finish, and then the unreferenced resources are freed. If nothing was freed, something
    // still holds the template and the next iteration would not measure a full load, so the
    // benchmark reports an error.
    tpl.reset();
    archive::wait_for_load_work();
    if (free_unreferenced_resources() == 0) state.SkipWithError("the template stayed loaded");
    state.ResumeTiming();
  }
  package->release(true);
}
BENCHMARK(BM_LoadTemplate)->Unit(benchmark::kMillisecond)->UseRealTime();

// Everything is timed here, unlike in the benchmarks of the single steps: reading, de-scrambling,
// opening, loading the template, and also the release and freeing at the end.
void BM_LoadPackage20MB(benchmark::State& state) {
  const PackageFile& file = package_file();
  std::size_t objects = 0;
  for (auto _ : state) {
    std::vector<std::uint8_t> bytes = read_whole(file.path, file.size);
    descramble_package_bytes(bytes, default_package_scramble_offset);
    auto load = load_package_from_bytes_async(std::move(bytes));
    load->wait();
    ThemePackageRef package = *load->result();
    auto tpl = package->load_template_async("Theme");
    tpl->wait();
    AssetRef<SceneTemplate> theme = *tpl->result();
    objects = theme->root->child_count();
    package->release(true);
    // The last reference held here must go before the freeing call, or the template would survive
    // into the next iteration.
    theme.reset();
    free_unreferenced_resources();
  }
  // Reported as a check on the load: the root should have 30 groups below it.
  state.counters["groups"] = static_cast<double>(objects);
  state.counters["MB"] = static_cast<double>(file.size) / (1 << 20);
  // Counted in file bytes, as in `BM_ReadPackageFile`, so the two rates can be divided directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size));
}
BENCHMARK(BM_LoadPackage20MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kestrava

BENCHMARK_MAIN();
