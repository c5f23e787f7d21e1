/*
 * Each enable restarts a routine that adds up frame time, turns it into a character count and
 * hands that to the limiter, while the text itself stays untouched. Disabling stops the routine by
 * name. The count is in UTF-16 units, measured anew each frame, so a text changed during the
 * reveal is still bounded correctly.
 */
#include "playback/play_type_writer.h"

#include <stdexcept>

#include "common/frame_time.h"
#include "common/random.h"
#include "platform/component_registry.h"
#include "playback/utf16_text.h"

namespace kestrava {
namespace {

// Far past any text, well inside an int: a huge or infinite quotient lands here before the cast.
constexpr double kMostCharacters = 1 << 30;

// Whole steps only: 0.35 s at 0.1 s per character gives 3.
int characters_due(float elapsed, float seconds_per_character) {
  // A rate of 0 or less (or not a number) cannot be counted: it shows everything at once.
  if (!(seconds_per_character > 0)) return static_cast<int>(kMostCharacters);
  double q = static_cast<double>(static_cast<float>(elapsed / seconds_per_character));
  // The negated test also catches a quotient that is not a number, which must not reach the
  // integer cast.
  if (!(q >= 0)) q = 0;
  if (q > kMostCharacters) q = kMostCharacters;
  return static_cast<int>(q);
}

}  // namespace

void PlayTypeWriter::on_enable() {
  if (!limiter) limiter = Ref<VisibleCharacterLimiter>(get_component<VisibleCharacterLimiter>());
  if (!txt) txt = Ref<Text>(get_component<Text>());
  // Ending a running reveal first keeps two routines from counting into the same fNum and limiter.
  stop_routine("PlayTypewriter");
  start_routine("PlayTypewriter", PlayTypewriter());
}

void PlayTypeWriter::on_disable() { stop_routine("PlayTypewriter"); }

Routine PlayTypeWriter::PlayTypewriter() {
  if (!limiter) throw std::runtime_error("no visible-character limiter on " + object().path());
  if (!txt) throw std::runtime_error("no text on " + object().path());
  fNum = 0;
  limiter->visibleCharacterCount = 0;
  for (;;) {
    co_await next_frame();
    VisibleCharacterLimiter* lim = limiter.get();
    Text* text = txt.get();
    if (!lim || !text) co_return;  // destroyed with its object
    const int length = utf16_length(text->text);
    // The count may overshoot, and the next frame trims it and ends the routine: five units at 0.1
    // s reach 6 after about 0.6 s, then return to 5.
    if (length < lim->visibleCharacterCount) {
      lim->visibleCharacterCount = length;
      co_return;
    }
    fNum += time::delta();
    const int c = characters_due(fNum, countNum);
    AudioSource* source = audioSource.get();
    if (!audioClip.empty() && source && c != lim->visibleCharacterCount) {
      const int pick = random::range(0, static_cast<int>(audioClip.size()));
      source->play_once(audioClip[static_cast<std::size_t>(pick)]);
    }
    lim->visibleCharacterCount = c;
  }
}

void register_play_type_writer_class() {
  define_class<PlayTypeWriter>("PlayTypeWriter", [](auto& c) {
    c.field("countNum", &PlayTypeWriter::countNum);
    c.field("audioClip", &PlayTypeWriter::audioClip);
    c.field("audioSource", &PlayTypeWriter::audioSource);
  });
}

}  // namespace kestrava
