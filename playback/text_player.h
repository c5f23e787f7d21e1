#pragma once
// Types a cycle of short story sentences that carry the user's display name into its UI text,
// letter by letter.
#include <cstdint>
#include <string>
#include <vector>

#include "common/routine.h"
#include "platform/ref.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace kestrava {

// The nine story sentences around the display name, in order.
std::vector<std::string> story_sentences(const std::string& name);

class TextPlayer : public Component {
 public:
  void on_create() override;

  Routine PlayText();

  const std::vector<std::string>& sentences() const { return txtAry; }
  std::int32_t sentence_index() const { return txt_Counter; }

 private:
  std::vector<std::string> txtAry;
  Ref<Text> txt;
  std::string story;
  std::int32_t txt_Counter = 0;
};

// Registers the component class of this file; playback/playback_classes.cpp runs it.
void register_text_player_class();

}  // namespace kestrava
