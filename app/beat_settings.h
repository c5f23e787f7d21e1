#pragma once
// The sample data's beat settings, read where the player reads them: the preview scene's
// `specturmMultipler` (scene data) and the threshold a theme template's synchronizers use.
#include <filesystem>
#include <optional>
#include <string>

namespace kestrava::app {

struct FoundSetting {
  float value = 0;
  std::string where;  // file and object, for messages
};

// `specturmMultipler` of the first AudioSpectrum in the scene named "Preview" of DIR/scene-list.json.
// Throws std::runtime_error naming the file and what is missing.
FoundSetting preview_multiplier(const std::filesystem::path& scenes_dir);

// The threshold of the first synchronizer in a theme template (its `bias`) or of the first add-in
// configurator (its `Beats`); none when the template has neither. Throws naming the file on bad data.
std::optional<FoundSetting> template_beat_threshold(const std::filesystem::path& template_json);

}  // namespace kestrava::app
