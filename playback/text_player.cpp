/*
 * on_create builds the sentences once, from the display name held at that moment, so a name stored
 * later does not reach them. PlayText then types the current sentence, holds it for three seconds,
 * clears the text, moves the index on and starts itself again, which makes the cycle endless.
 */
#include "playback/text_player.h"

#include <stdexcept>

#include "host/show_toast.h"
#include "platform/component_registry.h"
#include "playback/utf16_text.h"

namespace kestrava {

std::vector<std::string> story_sentences(const std::string& n) {
  return {
      n + " is so happy to have a special person like you.",
      n + " will so happy to see this video.",
      n + " memories are name jewels!",
      "You make " + n + "'s day awesome.",
      "This is best way to happy " + n + ".",
      n + " will enjoy this video.",
      "This is best surprise for " + n + ".",
      "You are creative to choose ORBLUMEN.",
      n + " is so happy to have a special person like you.",
  };
}

void TextPlayer::on_create() {
  ShowToast* toast = ShowToast::instance.get();
  txtAry = story_sentences(toast ? toast->userFileName : std::string());
  txt = Ref<Text>(get_component<Text>());
  if (!txt) throw std::runtime_error("TextPlayer needs a Text on its own object");
  story = txtAry[static_cast<std::size_t>(txt_Counter)];
  txt->text.clear();
  start_routine("PlayText", PlayText());
}

Routine TextPlayer::PlayText() {
  // One UTF-16 code unit per step; a surrogate pair's first half waits for its second, as UTF-8
  // cannot hold half a character.
  const std::u16string units = to_utf16(story);
  // Holds the first half of a pair between steps; 0 means none is waiting.
  char16_t high = 0;
  for (char16_t unit : units) {
    if (Text* t = txt.get()) {
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        high = unit;
      } else if (unit >= 0xDC00 && unit <= 0xDFFF && high) {
        // Joins the halves: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        append_utf8(t->text, 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (unit - 0xDC00));
        high = 0;
      } else {
        append_utf8(t->text, unit);
        high = 0;
      }
    }
    // The wait follows each unit, including a first half that shows nothing, so a paired character
    // takes 0.24 s.
    co_await wait_seconds(0.12f);
  }
  // Wraps after the last sentence: with nine, index 8 is followed by 0.
  txt_Counter = txt_Counter + 1 >= static_cast<std::int32_t>(txtAry.size()) ? 0 : txt_Counter + 1;
  co_await wait_seconds(3);
  if (Text* t = txt.get()) t->text.clear();
  // The next run takes its units from story, so the new sentence must be in place before it
  // starts.
  story = txtAry[static_cast<std::size_t>(txt_Counter)];
  start_routine("PlayText", PlayText());
}

void register_text_player_class() { define_class<TextPlayer>("TextPlayer", [](auto&) {}); }

}  // namespace kestrava
