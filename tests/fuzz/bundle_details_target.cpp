// The theme description of `LoadDownloadTheme` as a host sends it: the text goes as the message's
// argument to ThemeController and to AssetBundelDownload's DownloadAssetBundle, then the routines
// they start run a few frames (a path that names nothing is refused there).
#include <string>

#include "tests/fuzz/fuzz_world.h"

int kestrava_fuzz_bundle_details(const std::uint8_t* data, std::size_t size) {
  using namespace kestrava;
  auto& host = fuzz::world();
  const std::string arg(fuzz::text_of(data, size));
  host.handle({{"cmd", "message"}, {"object", "ThemeController"}, {"op", "LoadDownloadTheme"}, {"arg", arg}});
  host.handle({{"cmd", "message"}, {"object", "AssetBundelDownload"}, {"op", "DownloadAssetBundle"}, {"arg", arg}});
  fuzz::run_frames(3);
  return 0;
}
