// The text record as an Android host's text editor sees it: sent by the edit-texts button for each
// kind of theme, and applied back with more, as many, or fewer lines than the theme has names.
#include <gtest/gtest.h>

#include "tests/preview/preview_support.h"

namespace kestrava::testing {
namespace {

// Follows the text record out of the app and back in, for each kind of theme on the Android
// platform. The edit button's host call is compared with the texts on screen; a returned record is
// then sent as EditText, and after some frames the rebuilt preview, the stored record and the log
// are read. The object paths in this struct tie a record's parts to the scene: data line i belongs
// to names[i]. The theme is held by reference, so it must outlive the table, as the shared sample
// themes do.
struct ThemeTexts {
  const SampleTheme& theme;
  std::vector<std::string> names;  // object paths of the name texts
  std::string day, month;
};

const ThemeTexts kKinds[] = {
    {kSlideshow, {"Canvas/SlideshowTheme/Stage/Name1", "Canvas/SlideshowTheme/Stage/Name2"},
     "Canvas/SlideshowTheme/Stage/Day", "Canvas/SlideshowTheme/Stage/Month"},
    {kCard, {"Canvas/CardTheme/Stage/Inner/Name"}, "Canvas/CardTheme/Stage/Inner/Day", "Canvas/CardTheme/Stage/Inner/Month"},
    {kText, {"Canvas/TextTheme/Stage/Inner/Line1", "Canvas/TextTheme/Stage/Inner/Line2"},
     "Canvas/TextTheme/Stage/Inner/Day", "Canvas/TextTheme/Stage/Inner/Month"},
};

// The Android way in: the splash screen must be told to load the preview, after a first frame,
// where reach_preview just waits. A failed ASSERT here leaves only this function.
void open_preview(HostDriver& host, const SampleTheme& theme) {
  host.send(frames(1));
  host.send({{"cmd", "message"}, {"object", "SplashScreen"}, {"op", "LoadPreviewAndroidScreen"}});
  ASSERT_TRUE(host.send({{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 300}}).ok());
  host.send(frames(1));
  host.send(load_theme(description(theme)));
  host.send(frames(30));
}

std::string text_of(HostDriver& host, const std::string& path) {
  return value_of(host, get(path, "Text", "text")).get<std::string>();
}

// Turns the record into text first, since EditText takes a string. The unreadable case below
// bypasses this to send text that is not JSON.
Json edit(const Json& record) {
  return {{"cmd", "message"}, {"object", "ThemePrepare"}, {"op", "EditText"}, {"arg", record.dump()}};
}

TEST(TextEditing, TheEditButtonSendsTheThemesTexts) {
  for (const ThemeTexts& k : kKinds) {
    SCOPED_TRACE(k.theme.folder);
    HostDriver host = app({"--platform", "android"});
    open_preview(host, k.theme);
    // The text theme's record is the one of the theme load: today (2022-03-05), no name lines.
    Json names = Json::array();
    // The std::string makes this compare characters; two const char pointers would compare
    // addresses. For the text theme names stays empty, so the expected record ends in "data":[].
    if (k.theme.folder != std::string("text"))
      for (const std::string& n : k.names) names.push_back(text_of(host, n));
    // Members in order, no whitespace.
    std::string expected = R"({"Bdate":"5","Bmonth":"March","data":)" + names.dump() + "}";
    HostReply r = host.send({{"cmd", "click"}, {"object", "EditTexts"}});
    std::vector<Json> sent;
    for (const Json& e : r.events_of("hostcall"))
      if (e["method"] == "SetTextData") sent.push_back(e["args"]);
    // Comparing the whole list also proves that the call was made exactly once.
    EXPECT_EQ(sent, std::vector<Json>{Json::array({"<activity>", expected})});
    // Checked both ways: the line must appear for the slideshow and be absent for the card and the
    // text theme.
    EXPECT_EQ(r.has_log("Size : 2"), k.theme.folder == std::string("slideshow"));
    if (k.theme.folder == std::string("slideshow")) {
      EXPECT_TRUE(r.has_log("Loop 1 : " + names[1].get<std::string>()));
      EXPECT_TRUE(r.has_log("Loop 3 : 5"));
      EXPECT_TRUE(r.has_log("Loop 4 : March"));
    }
  }
}

TEST(TextEditing, AReturnedRecordIsWrittenIntoARebuiltPreview) {
  struct Lines {
    const char* name;
    std::vector<std::string> lines;
  };
  // Three lines exceed the names of every theme. One line is fewer only for themes with two names;
  // for the card it is as many, which covers the equal case.
  const Lines line_cases[] = {{"more lines", {"Zoe", "Yuki", "Xan"}}, {"fewer lines", {"Zoe"}}};
  for (const ThemeTexts& k : kKinds) {
    for (const Lines& c : line_cases) {
      SCOPED_TRACE(std::string(k.theme.folder) + ", " + c.name);
      HostDriver host = app({"--platform", "android"});
      open_preview(host, k.theme);
      std::vector<std::string> before;
      // Taken before the edit, because a name without a line must keep the text it had.
      for (const std::string& n : k.names) before.push_back(text_of(host, n));
      Json record = {{"Bdate", "9"}, {"Bmonth", "May"}, {"data", c.lines}};
      ASSERT_TRUE(host.send(edit(record)).ok());
      // Read before any frames, while the rebuild is pending; the same panel must be hidden again
      // twelve frames later.
      EXPECT_EQ(value_of(host, get_object("Canvas/ImageSelectLoading", "active")), true);
      HostReply r = host.send(frames(12));
      for (std::size_t i = 0; i < k.names.size(); ++i)
        EXPECT_EQ(text_of(host, k.names[i]), i < c.lines.size() ? c.lines[i] : before[i]) << k.names[i];
      EXPECT_EQ(text_of(host, k.day), "9");
      EXPECT_EQ(text_of(host, k.month), "May");
      EXPECT_EQ(value_of(host, get_class("ThemePrepare", "data")), record);  // extra lines stay
      // For the slideshow with only Zoe, 1 is less than 2: Name1 becomes Zoe, Name2 keeps its
      // text, and the log names text 1, counting from zero. The card has one name, so no such line
      // may appear.
      const bool short_record = c.lines.size() < k.names.size();
      EXPECT_EQ(r.has_log("LOG IS :-ErrorText : name text 1 has no line (the record has 1)"), short_record);
      EXPECT_EQ(value_of(host, get_object("Canvas/ImageSelectLoading", "active")), false);
      // The song was reloaded and plays.
      double t0 = value_of(host, get("MusicManager", "AudioSource", "time")).get<double>();
      // Thirty frames are one second, so a playing song moves on by about 1.0.
      host.send(frames(30));
      EXPECT_NEAR(value_of(host, get("MusicManager", "AudioSource", "time")).get<double>() - t0, 1.0, 0.05);
    }
  }
}

TEST(TextEditing, AnUnreadableRecordKeepsTheOldOne) {
  HostDriver host = app({"--platform", "android"});
  open_preview(host, kCard);
  Json old = value_of(host, get_class("ThemePrepare", "data"));
  host.send({{"cmd", "message"}, {"object", "ThemePrepare"}, {"op", "EditText"}, {"arg", "Asha?Ravi"}});
  // The record is parsed while these frames run, so the error is looked for in this reply and not
  // in the message's own.
  HostReply r = host.send(frames(12));
  bool reported = false;
  // rfind with position 0 tests only the start of the line, leaving the parser's own details free
  // to vary.
  for (const std::string& l : r.logs()) reported |= l.rfind("LOG IS :-ErrorText : JSON parse error", 0) == 0;
  EXPECT_TRUE(reported);
  EXPECT_EQ(value_of(host, get_class("ThemePrepare", "data")), old);
  // A record without name lines is read as none.
  ASSERT_TRUE(host.send(edit({{"Bdate", "1"}, {"Bmonth", "July"}})).ok());
  host.send(frames(12));
  EXPECT_EQ(value_of(host, get_class("ThemePrepare", "data")), (Json{{"Bdate", "1"}, {"Bmonth", "July"}, {"data", Json::array()}}));
  EXPECT_EQ(text_of(host, "Canvas/CardTheme/Stage/Inner/Month"), "July");
}

}  // namespace
}  // namespace kestrava::testing
