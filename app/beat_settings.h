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

// What a theme's own template sets for its level and beats: its audio level sampler (when it carries
// one: the sampler that decides the level its synchronizers read) and its first synchronizer.
struct ThemeBeatSettings {
  std::optional<FoundSetting> multiplier;  // the template's AudioSpectrum
  bool adaptive_level = false;             // its `adaptiveLevel`
  std::optional<FoundSetting> bias;        // template_beat_threshold's
  float time_step = 0.005f;                // the first synchronizer's `timeStep` (the default when unset)
};

// Reads a theme package file (scrambled with the process's package offset) and its first template.
// Throws std::runtime_error naming the file and what is wrong.
ThemeBeatSettings theme_beat_settings(const std::filesystem::path& package);

}  // namespace kestrava::app
