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
  if (instance) {
    scenes::destroy_now(object());
    return;
  }
  instance = Ref<AssetBundelDownload>(this);
  object().survive_scene_loads();
}

void AssetBundelDownload::DownloadAssetBundle(std::string json) {
  BundleDetails details;
  try {
    details = BundleDetails::parse(json);
  } catch (const std::exception& e) {
    engine_log::write(e.what());
    return;
  }
  report_error("success....BundleDetails");
  if (!application::is_android())
    start_routine("LoadBundle", LoadBundle(details.prefabName.value_or(""), details.bundlePath.value_or("")));
}

void AssetBundelDownload::EditiorRunner1() {
  BundleDetails d{desktop_samples::kSlideshowPackage, desktop_samples::kSlideshowTemplate,
                  desktop_samples::kSlideshowPhotos, std::nullopt};
  DownloadAssetBundle(d.to_json());
}

void AssetBundelDownload::EditiorRunner2() {
  BundleDetails d{desktop_samples::kCardPackage, desktop_samples::kCardTemplate, desktop_samples::kCardPhotos,
                  std::nullopt};
  DownloadAssetBundle(d.to_json());
}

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
