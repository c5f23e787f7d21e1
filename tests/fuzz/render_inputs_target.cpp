// `kestrava render`'s inputs as a whole, short of the render itself: the input is the argument list,
// one argument a line, then (after the first empty line) the bytes of a photo. The arguments go
// through parse_render_options and, when they parse, the checks that follow it (template choice,
// output folder); the photo is written to a file of this process's own folder and checked as the
// render checks its photos. What the parser accepts must be able to travel as JSON, as the render
// sends names and paths in JSON texts: a strict dump of them failing is a finding.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/render_inputs.h"
#include "tests/fuzz/fuzz_world.h"

namespace {

constexpr std::size_t kMaxArgs = 64;


}  // namespace

int kestrava_fuzz_render_inputs(const std::uint8_t* data, std::size_t size) {
  using namespace kestrava;
  std::string_view text = fuzz::text_of(data, size);
  std::string_view photo;
  if (const std::size_t split = text.find("\n\n"); split != std::string_view::npos) {
    photo = text.substr(split + 2);
    text = text.substr(0, split);
  }
  std::vector<std::string> args;
  while (!text.empty() && args.size() < kMaxArgs) {
    const std::size_t end = text.find('\n');
    args.emplace_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }

  // A refusal is a RenderInputError naming what is wrong; anything else escaping is a finding.
  const auto checked = [](auto&& check) {
    try {
      check();
    } catch (const app::RenderInputError&) {
    }
  };
  checked([&] {
    app::RenderOptions o = app::parse_render_options(args);
    nlohmann::json sent = {{"bundlePath", o.package}, {"names", o.names}};
    if (o.song) sent["musicPath"] = *o.song;
    if (o.watermark) sent["watermark"] = *o.watermark;
    (void)sent.dump();  // throws on text that is not UTF-8
    checked([&] { app::choose_template({{"CardTheme"}, {}}, o.template_name, o.package); });
    checked([&] { app::choose_template({{"CardTheme", "SlideshowTheme"}, {}}, o.template_name, o.package); });
    std::vector<app::InputFile> inputs = {{"theme package", o.package}};
    for (const std::string& p : o.photos) inputs.push_back({"photo", p});
    if (o.song) inputs.push_back({"song", *o.song});
    if (o.output) checked([&] { app::check_output(*o.output, inputs); });
  });
  if (!photo.empty()) {
    const std::string path = (fuzz::scratch_folder() / "photo.jpg").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(photo.data(), static_cast<std::streamsize>(photo.size()));
    checked([&] { app::check_photo(path); });
  }
  return 0;
}
