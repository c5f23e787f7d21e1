// The preview controller's text operations: the theme's texts to the host's text editor as a text
// record, and the edited record back into a rebuilt preview.
#include <stdexcept>

#include "common/frame_time.h"
#include "common/log.h"
#include "common/number_text.h"
#include "host/error_sink.h"
#include "host/host_calls.h"
#include "host/package_manager.h"
#include "playback/card_image_loop.h"
#include "playback/text_theme_loop.h"
#include "playback/video_image_loop.h"
#include "theme/preview_shell.h"
#include "theme/theme_controller.h"
#include "theme/theme_prepare.h"

namespace kestrava {
namespace {

struct ThemeTexts {
  const std::vector<Ref<Text>>* names = nullptr;
  const std::vector<Ref<Text>>* days = nullptr;
  const std::vector<Ref<Text>>* months = nullptr;
};

Text& text_of(const std::vector<Ref<Text>>& texts, std::size_t i, const char* what) {
  Text* t = texts[i].get();
  if (!t) throw std::runtime_error(std::string(what) + " " + std::to_string(i) + " is missing");
  return *t;
}

// The texts of the theme kind the flags name; throws when that kind's loop is not live.
ThemeTexts texts_by_kind(const ThemeController& state) {
  if (state.isVideoLopp) {
    VideoImageLoop* loop = VideoImageLoop::instance.get();
    if (!loop) throw std::runtime_error("there is no slideshow loop");
    return {&loop->YourName_Slideshow_video, &loop->Date_Bday_video, &loop->Month_Bday_video};
  }
  if (state.isTextThemeLoop) {
    TextThemeLoop* loop = TextThemeLoop::instance.get();
    if (!loop) throw std::runtime_error("there is no text theme loop");
    return {&loop->nameList, &loop->dateList, &loop->monthList};
  }
  CardImageLoop* loop = CardImageLoop::instance.get();
  if (!loop) throw std::runtime_error("there is no card loop");
  return {&loop->YourName_BDay_video, &loop->Date_Bday_video, &loop->Month_Bday_video};
}

// Collects the texts into the record. The slideshow writes its trace lines.
void collect_texts(TextData& record, const ThemeTexts& t, bool slideshow) {
  record.data = std::vector<std::string>(t.names->size());
  record.Bdate = std::to_string(t.days->size());
  record.Bmonth = std::to_string(t.months->size());
  for (std::size_t i = 0; i < t.names->size(); ++i) {
    const std::string& text = text_of(*t.names, i, "name text").text;
    if (slideshow) engine_log::write("Loop 1 : " + text);
    (*record.data)[i] = text;
  }
  for (std::size_t i = 0; i < t.days->size(); ++i) {
    const std::string& text = text_of(*t.days, i, "day text").text;
    if (slideshow) engine_log::write("Loop 3 : " + text);
    record.Bdate = text;
  }
  for (std::size_t i = 0; i < t.months->size(); ++i) {
    const std::string& text = text_of(*t.months, i, "month text").text;
    if (slideshow) engine_log::write("Loop 4 : " + text);
    record.Bmonth = text;
  }
}

// The record into the theme's texts. Name texts without a line keep their text; the day and month
// texts are written all the same. Returns the failure of the name lines, if any.
std::optional<std::string> apply_texts(const TextData& record, const ThemeTexts& t) {
  std::optional<std::string> failure;
  const std::size_t lines = record.data ? record.data->size() : 0;
  for (std::size_t i = 0; i < t.names->size(); ++i) {
    if (i >= lines) {
      failure = "name text " + std::to_string(i) + " has no line (the record has " + std::to_string(lines) + ")";
      break;
    }
    text_of(*t.names, i, "name text").text = (*record.data)[i];
  }
  for (std::size_t i = 0; i < t.days->size(); ++i) text_of(*t.days, i, "day text").text = record.Bdate.value_or("");
  for (std::size_t i = 0; i < t.months->size(); ++i)
    text_of(*t.months, i, "month text").text = record.Bmonth.value_or("");
  return failure;
}

}  // namespace

void ThemePrepare::OpenTextEditor() {
  try {
    pauseAudio();
    std::string json;
    try {
      ThemeController* state = ThemeController::instance.get();
      if (state && state->isVideoLopp) {
        ThemeTexts t = texts_by_kind(*state);
        engine_log::write("Size : " + std::to_string(t.names->size()));
        collect_texts(data, t, true);
      } else if (CardImageLoop* loop = CardImageLoop::instance.get()) {
        collect_texts(data, {&loop->YourName_BDay_video, &loop->Date_Bday_video, &loop->Month_Bday_video}, false);
      }
      json = data.to_json();
    } catch (const std::exception& e) {
      report_error("E1 : " + std::string(e.what()));
      json.clear();
    }
    try {
      print_log("Text Data json is :" + json);
      if (PackageManager* bridge = PackageManager::instance.get())
        bridge->CallStaticAndroidMethodWithDataContext(host_calls::kSetTextData, json);
    } catch (const std::exception& e) {
      report_error("E1 : " + std::string(e.what()));
    }
  } catch (const std::exception& e) {
    report_error("TextEdit" + std::string(e.what()));
  }
}

void ThemePrepare::EditText(std::string json) {
  set_shown(ImageSelectLoadingPanal, true);
  start_routine("StartEditingText", StartEditingText(std::move(json)));
}

Routine ThemePrepare::StartEditingText(std::string json) {
  stopMusic();
  destroy_previews();
  co_await wait_seconds(0.1f);

  try {
    build_preview_instance();
    apply_loop_start_rule();
    data = TextData::parse(json);
    std::optional<std::string> missing = apply_texts(data, texts_by_kind(theme_state()));
    // The lines there are stay written and the song plays on; the shortfall is still reported.
    if (missing) report_error("ErrorText : " + *missing);
    if (!preview_shell::load_music()) throw std::runtime_error("there is no music manager");
  } catch (const std::exception& e) {
    report_error("ErrorText : " + std::string(e.what()));
  }
  co_await wait_seconds(0.2f);

  set_shown(ImageSelectLoadingPanal, false);
}

}  // namespace kestrava
