#pragma once
// What the three theme loops share: the photo list, slot filling and the end of a recording.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/texture.h"
#include "platform/ui.h"

namespace kestrava {

// The theme photo list of the theme state (empty when there is none).
std::vector<AssetRef<Sprite>>& theme_photos();
// The slot's picture and that of each direct child carrying an image. Throws when the slot is missing.
void show_photo(Image& slot, const AssetRef<Sprite>& photo);
// The user's display name, kept for the story texts.
void set_user_file_name(const std::string& name);
// In the rendering scene: stops the two songs and ends the recording; reported as "Stop Capturing : ".
// A missing theme song is a failure unless the caller's theme has none to stop.
void stop_song_and_recording(AudioSource* theme_song, bool theme_song_required = true);
// The music manager's song player, or none.
AudioSource* music_manager_source();
// The start of a loop of fixed length (card or text): its kind and `ClipLength` go to the theme
// state; the rendering progress divides by that length, so it must be this theme's.
void publish_fixed_length(bool text, std::int32_t clip_length);
// The end of a card or text loop: in the rendering scene, the end of the recording
// (`stop_song_and_recording`), and true; elsewhere nothing, and false.
bool end_recording_if_rendering(AudioSource* own_song);
// Outside the rendering scene: the loop's own song and the music manager's stop.
void stop_loop_songs(AudioSource* own_song);
// The text record into a loop's name (when given), day and month texts.
void write_record_texts(const std::vector<Ref<Text>>* names, const std::vector<Ref<Text>>& days,
                        const std::vector<Ref<Text>>& months, const std::vector<std::string>& month_names);

inline constexpr const char* kRenderingScene = "CardSlideScene";

}  // namespace kestrava
