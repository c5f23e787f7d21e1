/*
 * Accepts a theme description as JSON text and, except on Android, starts a routine that passes
 * the package load on to run_package_load. The first component created becomes the shared instance
 * and survives scene loads. The two sample runners feed built-in descriptions through the same
 * entry point, so they take the same parsing path as real ones.
 */
#include "theme/asset_bundel_download.h"

#include "common/log.h"
#include "host/error_sink.h"
#include "platform/app.h"
#include "platform/component_registry.h"
#include "theme/bundle_details.h"
#include "theme/desktop_samples.h"
#include "theme/package_load.h"
#include "theme/shader_remapping.h"

namespace kestrava {

Ref<AssetBundelDownload> AssetBundelDownload::instance;

void AssetBundelDownload::on_create() {
  // A later copy destroys its whole object and returns before it can replace the instance.
  if (instance) {
    scenes::destroy_now(object());
    return;
  }
  instance = Ref<AssetBundelDownload>(this);
  object().survive_scene_loads();
  // No sample load at scene start: it would load a theme by itself in every desktop run.
}

void AssetBundelDownload::DownloadAssetBundle(std::string json) {
  BundleDetails details;
  try {
    details = BundleDetails::parse(json);
  } catch (const std::exception& e) {
    // A malformed description is logged and dropped: no routine starts and the caller sees no
    // exception.
    engine_log::write(e.what());
    return;
  }
  // Written before the platform check, so it says that the description was parsed, not that a load
  // began.
  report_error("success....BundleDetails");
  if (!application::is_android())
    start_routine("LoadBundle", LoadBundle(details.prefabName.value_or(""), details.bundlePath.value_or("")));
}

std::string editior_runner_description(int runner) {
  // Any number other than 1 selects the second sample.
  const bool first = runner == 1;
  // The values fill the members in declaration order: bundlePath, prefabName, imagesPath,
  // musicPath. The empty last one keeps the song out of the JSON.
  BundleDetails d{first ? desktop_samples::kSlideshowPackage : desktop_samples::kCardPackage,
                  first ? desktop_samples::kSlideshowTemplate : desktop_samples::kCardTemplate,
                  first ? desktop_samples::kSlideshowPhotos : desktop_samples::kCardPhotos, std::nullopt};
  return d.to_json();
}

void AssetBundelDownload::EditiorRunner1() { DownloadAssetBundle(editior_runner_description(1)); }

void AssetBundelDownload::EditiorRunner2() { DownloadAssetBundle(editior_runner_description(2)); }

Routine AssetBundelDownload::LoadBundle(std::string GameobjName, std::string url) {
  return run_package_load(PackageLoadRun::desktop, std::move(GameobjName), std::move(url));
}

void AssetBundelDownload::ReShaderMapping(const ThemePackageRef& package) { remap_package_shaders(package); }

void register_asset_bundel_download_class() {
  define_class<AssetBundelDownload>("AssetBundelDownload", [](auto& c) {
    c.operation("DownloadAssetBundle", &AssetBundelDownload::DownloadAssetBundle);
    c.operation("EditiorRunner1", &AssetBundelDownload::EditiorRunner1);
    c.operation("EditiorRunner2", &AssetBundelDownload::EditiorRunner2);
    c.instance_reference("instance", &AssetBundelDownload::instance);
  });
}

}  // namespace kestrava
