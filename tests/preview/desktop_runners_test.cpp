// The desktop stand-ins for the host: the preview scene's getTextData and the persistent
// AssetBundelDownload, driven through `kestrava host` on the desktop from the build folder, where
// their sample paths (themes/, sample-photos/, sample-songs/) are.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "engine/scene/class_registry.h"
#include "platform/component_registry.h"
#include "tests/preview/preview_support.h"
#include "theme/asset_bundel_download.h"

namespace kestrava::testing {
namespace {

// The host inherits the working folder: the samples' relative paths resolve in the build folder.
class InBuildFolder : public ::testing::Test {
 protected:
  // The working folder belongs to the whole process, so it is remembered before the change and put
  // back in TearDown. Otherwise later tests in the same program would run from the build folder.
  void SetUp() override {
    before_ = std::filesystem::current_path();
    std::filesystem::current_path(KESTRAVA_BINARY_DIR);
  }
  void TearDown() override { std::filesystem::current_path(before_); }

 private:
  std::filesystem::path before_;
};

// The paths are joined with "?", the form in which the preview scene's imgPath field holds them.
// The first test compares this constant with the scene, so the two must change together.
const char* kScenePhotos = "sample-photos/landscape.jpg?sample-photos/portrait-exif6.jpg?sample-photos/square.png";
// The same three paths after splitting. The order matters, since tests compare them with the photo
// slots by index.
const Json kScenePhotoList = Json::array({"sample-photos/landscape.jpg", "sample-photos/portrait-exif6.jpg",
                                          "sample-photos/square.png"});

// Names the component as well as the object and carries no argument. A message, as built by
// dev_message, names only the object and can carry one.
Json call(const std::string& object, const std::string& component, const std::string& op) {
  return {{"cmd", "call"}, {"object", object}, {"component", component}, {"op", op}};
}
Json dev(const std::string& op) { return call("getTextData", "getTextData", op); }
// The argument decides which form of an operation runs: GetSelectedImgPath with a string loads
// photos into getTextData itself, and with null it passes the scene's paths on to the theme.
Json dev_message(const std::string& op, Json arg) {
  return {{"cmd", "message"}, {"object", "getTextData"}, {"op", op}, {"arg", std::move(arg)}};
}

// A desktop run in its preview scene with the sample card theme loaded and playing.
void open_card_preview(HostDriver& host) {
  // The preview scene has to be reached before the theme is sent. The 30 frames after it leave
  // time for the package to load and the card to be built.
  reach_preview(host);
  host.send(load_theme(description(kCard)));
  host.send(frames(30));
}

// The path is relative to the card's inner stage, and works only while the preview object is
// called CardTheme.
std::string text_of(HostDriver& host, const std::string& path) {
  return value_of(host, get("Canvas/CardTheme/Stage/Inner/" + path, "Text", "text")).get<std::string>();
}
// Slots count from 1, so slot 1 shows photo 0 of a list. A slot without a sprite gives an empty
// string, which can be compared without a conversion error.
std::string slot_sprite(HostDriver& host, int slot) {
  Json v = value_of(host, get("Canvas/CardTheme/Stage/Inner/Photo" + std::to_string(slot), "Image", "sprite"));
  return v.is_string() ? v.get<std::string>() : std::string();
}

// Keeps the log's order, and stops at the first matching part so that a line containing several of
// them is listed once.
std::vector<std::string> lines_with(const HostReply& r, std::initializer_list<const char*> parts) {
  std::vector<std::string> out;
  for (const std::string& l : r.logs())
    for (const char* p : parts)
      if (l.find(p) != std::string::npos) {
        out.push_back(l);
        break;
      }
  return out;
}

// Runs each development control on the scene's own sample values and checks that they arrive in
// the theme's objects, as text, song or photos.
TEST_F(InBuildFolder, TheSceneValuesReachThePreviewController) {
  struct Case {
    const char* op;
    std::function<void(HostDriver&)> check;
  };
  const Case cases[] = {
      {"EditText",
       [](HostDriver& host) {
         EXPECT_EQ(value_of(host, get_class("ThemePrepare", "data")),
                   Json::parse(R"({"Bdate":"5","Bmonth":"June","data":["Asha","Ravi"]})"));
         EXPECT_EQ(text_of(host, "Name"), "Asha");
         EXPECT_EQ(text_of(host, "Day"), "5");
         EXPECT_EQ(text_of(host, "Month"), "June");
       }},
      {"GetSelectedMusicPath",
       [](HostDriver& host) {
         EXPECT_EQ(value_of(host, get("ThemePrepare", "ThemePrepare", "audioPath")), "sample-songs/slideshow.mp3");
         EXPECT_EQ(value_of(host, get("MusicManager", "AudioSource", "clip")), "sample-songs/slideshow.mp3");
         // Thirty frames must move the song on by one second, which shows that it is playing and
         // not merely assigned. The tolerance is 0.05 s.
         double t0 = value_of(host, get("MusicManager", "AudioSource", "time")).get<double>();
         host.send(frames(30));
         EXPECT_NEAR(value_of(host, get("MusicManager", "AudioSource", "time")).get<double>() - t0, 1.0, 0.05);
       }},
      {"GetSelectedImgPath",
       [](HostDriver& host) {
         EXPECT_EQ(value_of(host, get("ThemeController", "ThemeController", "Card_splitPath")), kScenePhotoList);
         EXPECT_EQ(value_of(host, get("ThemeController", "ThemeController", "Card_GetImages")).size(), 3u);
         // Photo 0 belongs in slot 1, hence i + 1.
         for (int i = 0; i < 3; ++i) EXPECT_EQ(slot_sprite(host, i + 1), kScenePhotoList[i]) << i;
         EXPECT_EQ(value_of(host, get("ThemePrepare", "ThemePrepare", "isImageSelect")), true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    // Every case gets its own host, so values set by one control cannot make the next one pass.
    HostDriver host = app();
    open_card_preview(host);
    EXPECT_EQ(value_of(host, get("getTextData", "getTextData", "imgPath")), kScenePhotos);
    HostReply r = host.send(dev(c.op));
    ASSERT_TRUE(r.ok()) << r.error();
    r = host.send(frames(12));
    EXPECT_TRUE(lines_with(r, {"failed", "Couldn't load", "Error"}).empty()) << lines_with(r, {"failed"}).size();
    c.check(host);
    // The loading panel must be hidden at the end of each case, including those that load no
    // photos.
    EXPECT_EQ(value_of(host, get_object("Canvas/ImageSelectLoading", "active")), false);
  }
}

// Sends paths straight to getTextData and checks that its photo list fills while the theme's stays
// as it was. Depending on the paths, the preview is rebuilt, left alone or lost halfway.
TEST_F(InBuildFolder, TheOwnPhotoRoutineKeepsItsPhotosToItself) {
  struct Case {
    const char* name;
    std::string paths;
    std::string theme_photo;               // the user's photo the theme holds beforehand (none: "")
    std::vector<std::string> lines;        // the reported lines, in order
    std::size_t own_photos;                // getTextData's photo list afterwards
    bool rebuilt;                          // a new preview instance, the panel hidden again
  };
  const std::string bad = "sample-photos/not-a-photo.jpg";
  // One bad file spoils the whole list: square.png after it is a valid photo, yet no photos are
  // kept. An empty path logs the call and then does nothing more.
  const Case cases[] = {
      {"three photos", kScenePhotos, "", {"LOG IS :-CallGetImag"}, 3, true},
      {"three photos, the user's photo chosen before", kScenePhotos, "sample-photos/wide.webp",
       {"LOG IS :-CallGetImag"}, 3, true},
      {"an empty path", "", "", {"LOG IS :-CallGetImag"}, 0, false},
      {"a file that is no photo", bad + "?sample-photos/square.png", "",
       {"LOG IS :-CallGetImag", "LOG IS :-Couldn't load texture from " + bad}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostDriver host = app();
    open_card_preview(host);
    if (!c.theme_photo.empty()) {
      // This goes to ThemePrepare and not to getTextData, so the photo becomes the user's photo in
      // the theme.
      host.send({{"cmd", "message"}, {"object", "ThemePrepare"}, {"op", "GetSelectedImgPath"}, {"arg", c.theme_photo}});
      host.send(frames(12));
      ASSERT_EQ(slot_sprite(host, 1), c.theme_photo);
    }
    // A rebuilt card sets images only if the user had chosen a photo before. The check for the
    // "Setting images" line therefore needs both this and a rebuild.
    const bool image_select = !c.theme_photo.empty();
    // These values are read before the rename below, because slot_sprite looks for the card under
    // its original name.
    const Json theme_photos = value_of(host, get("ThemeController", "ThemeController", "Card_GetImages"));
    const Json theme_paths = value_of(host, get("ThemeController", "ThemeController", "Card_splitPath"));
    const std::string theme_picture = slot_sprite(host, 1);
    // Copies share the template's name: the one there now is renamed to tell a rebuild.
    host.send({{"cmd", "set"}, {"object", "Canvas/CardTheme"}, {"field", "name"}, {"value", "OldPreview"}});
    const Json before = value_of(host, get("ThemePrepare", "ThemePrepare", "DownloadPreview"));
    ASSERT_EQ(before, "Canvas/OldPreview");

    HostReply r = host.send(dev_message("GetSelectedImgPath", c.paths));
    ASSERT_TRUE(r.ok()) << r.error();
    HostReply later = host.send(frames(12));
    // The lines may fall in the reply to the message or in the frames after it, so both logs are
    // joined in that order before comparing.
    std::vector<std::string> lines = lines_with(r, {"LOG IS :-"});
    for (const std::string& l : lines_with(later, {"LOG IS :-"})) lines.push_back(l);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(later.has_log("Setting images into CardImageLoop"), image_select && c.rebuilt);

    const Json own = value_of(host, get("getTextData", "getTextData", "Card_GetImages"));
    EXPECT_EQ(own.size(), c.own_photos);
    if (c.own_photos) {
      EXPECT_EQ(value_of(host, get("getTextData", "getTextData", "Card_splitPath")), kScenePhotoList);
      for (std::size_t i = 0; i < own.size(); ++i) EXPECT_EQ(own[i], kScenePhotoList[i]) << i;
    }
    // The theme's photo list and paths are never touched: the preview shows the theme's own picture.
    EXPECT_EQ(value_of(host, get("ThemeController", "ThemeController", "Card_GetImages")), theme_photos);
    EXPECT_EQ(value_of(host, get("ThemeController", "ThemeController", "Card_splitPath")), theme_paths);
    const Json after = value_of(host, get("ThemePrepare", "ThemePrepare", "DownloadPreview"));
    if (c.rebuilt) {
      // The old preview is now called OldPreview, so an object named CardTheme can only be a new
      // copy.
      EXPECT_EQ(after, "Canvas/CardTheme");
      EXPECT_FALSE(host.send(get_object("Canvas/OldPreview", "active")).ok());  // the old one is gone
      EXPECT_EQ(slot_sprite(host, 1), theme_picture);
      EXPECT_EQ(value_of(host, get_object("Canvas/ImageSelectLoading", "active")), false);
    } else if (c.paths.empty()) {
      EXPECT_EQ(after, before);  // nothing started
    } else {
      // The failure ends the routine: the previews are gone, the loading panel stays shown.
      EXPECT_TRUE(later.has_log("Frame routine WaitForLoading of getTextData failed: "));
      // The old preview has already been removed when the photo fails to load, and no new one
      // follows, so the reference is null.
      EXPECT_EQ(after, nullptr);
      EXPECT_EQ(value_of(host, get_object("Canvas/ImageSelectLoading", "active")), true);
    }
  }
}

// Compares the descriptions as text and not as parsed JSON, so the order of the keys and the
// spacing count too. The adjacent raw strings form one literal.
TEST(DesktopRunners, TheSampleDescriptionsAreExact) {
  EXPECT_EQ(editior_runner_description(1),
            R"({"bundlePath":"themes/slideshow.pkg","prefabName":"SlideshowTheme","imagesPath":)"
            R"("sample-photos/landscape.jpg?sample-photos/portrait-exif6.jpg?sample-photos/square.png"})");
  EXPECT_EQ(editior_runner_description(2),
            R"({"bundlePath":"themes/card.pkg","prefabName":"CardTheme","imagesPath":)"
            R"("sample-photos/wide.webp?sample-photos/portrait-exif8.jpg?sample-photos/small.jpg"})");
}

// Follows a runner from its description to the finished preview: it loads the template and the
// preview scene, a development control builds the preview, and a second one brings in the photos.
TEST_F(InBuildFolder, TheRunnersLoadTheirSampleThemeWithItsThreePhotos) {
  struct Case {
    const char* op;
    int runner;
    const char* prefab;
    const char* package;
  };
  const Case cases[] = {{"EditiorRunner1", 1, "SlideshowTheme", "themes/slideshow.pkg"},
                        {"EditiorRunner2", 2, "CardTheme", "themes/card.pkg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    HostDriver host = app();
    reach_preview(host);
    HostReply r = host.send(call("AssetBundelDownload", "AssetBundelDownload", c.op));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(lines_with(r, {"LOG IS :-"}), std::vector<std::string>{"LOG IS :-success....BundleDetails"});
    HostReply load = host.send({{"cmd", "run_until"}, {"log", "Loading... preview scene m"}, {"max_frames", 100}});
    ASSERT_TRUE(load.ok()) << load.error();
    EXPECT_TRUE(lines_with(load, {"LOG IS :-"}).empty());
    HostReply next = host.send(frames(2));
    // The scene change may be reported while waiting for the log line or in the two frames after
    // it. The sum of 1 accepts either, but not a second load.
    EXPECT_EQ(load.events_of("scene").size() + next.events_of("scene").size(), 1u);
    EXPECT_EQ(value_of(host, get_class("Scene", "name")), "Preview");
    EXPECT_EQ(value_of(host, get("ThemeController", "ThemeController", "instantiateObj")),
              std::string("templates/") + c.prefab + ".json");

    // The development control builds the preview from the loaded template.
    host.send(dev("LoadDownloadTheme"));
    host.send(frames(10));
    EXPECT_EQ(value_of(host, get_object(std::string("Canvas/") + c.prefab, "active")), true);

    // The description's three photos load as the user's photos.
    const std::string photos = Json::parse(editior_runner_description(c.runner))["imagesPath"];
    // The field has to be replaced before the control is called, since the control takes its paths
    // from it. Otherwise the scene's own three photos would load, and the count of 3 could not
    // tell the difference.
    host.send({{"cmd", "set"}, {"object", "getTextData"}, {"component", "getTextData"}, {"field", "imgPath"},
               {"value", photos}});
    host.send(dev("GetSelectedImgPath"));
    HostReply shown = host.send(frames(12));
    EXPECT_TRUE(lines_with(shown, {"Couldn't load", "Error", "failed"}).empty());
    EXPECT_EQ(value_of(host, get("ThemeController", "ThemeController", "Card_GetImages")).size(), 3u);
  }
}

TEST_F(InBuildFolder, TheOlderHostFormatIsRefusedAndChangesNothing) {
  HostDriver host = app();
  open_card_preview(host);
  // A shown replay panel and a stopped clock are part of the snapshot below, so hiding the one or
  // starting the other makes the final comparison fail.
  host.send({{"cmd", "set"}, {"object", "Canvas/ReplayPanel"}, {"field", "active"}, {"value", true}});
  host.send(set_class("Time", "timeScale", 0));
  // Reads six values from the host anew on each call and returns them as one array, so a single
  // comparison covers them all.
  auto state = [&] {
    return Json{value_of(host, get("ThemeController", "ThemeController", "instantiateObj")),
                value_of(host, get("ThemeController", "ThemeController", "mDownloadMusicPath")),
                value_of(host, get("ThemePrepare", "ThemePrepare", "DownloadPreview")),
                value_of(host, get_object("Canvas/ReplayPanel", "active")),
                value_of(host, get_object("Canvas/FirstTimeLoading", "active")),
                value_of(host, get_class("Time", "timeScale"))};
  };
  const Json before = state();
  // The call itself succeeds; the refusal shows only as one parse error in the log.
  HostReply r = host.send(dev("FakeAndroidCall"));
  ASSERT_TRUE(r.ok()) << r.error();
  std::vector<std::string> logs = r.logs();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].rfind("JSON parse error: ", 0), 0u) << logs[0];
  // Gives a load that was started in spite of the error ten frames in which to show itself.
  HostReply later = host.send(frames(10));
  EXPECT_FALSE(later.has_log("Load json data is : "));
  EXPECT_FALSE(later.has_log("LoadBundle : "));
  EXPECT_EQ(state(), before);
}

// A name may carry one operation without and one with a string: each caller gets the one that fits.
struct TwoForms : Component {
  std::vector<std::string> calls;
  void Take() { calls.push_back("none"); }
  void Take(std::string s) { calls.push_back("string:" + s); }
  void Only(std::string s) { calls.push_back("only:" + s); }
};

// The last argument of find_operation says whether the caller has a string to pass. It chooses
// between two forms of one name, and gives way when only one form exists.
TEST(OperationForms, TheArgumentPicksTheForm) {
  define_class<TwoForms>("TwoForms", [](auto& c) {
    // The casts are needed because &TwoForms::Take alone doesn't say which overload is meant. Only
    // has a single form and needs none.
    c.operation("Take", static_cast<void (TwoForms::*)()>(&TwoForms::Take));
    c.operation("Take", static_cast<void (TwoForms::*)(std::string)>(&TwoForms::Take));
    c.operation("Only", &TwoForms::Only);
  });
  const ClassInfo* info = registry::find("TwoForms");
  ASSERT_NE(info, nullptr);
  EXPECT_FALSE(registry::find_operation(*info, "Take", false)->takes_string);
  EXPECT_TRUE(registry::find_operation(*info, "Take", true)->takes_string);
  EXPECT_TRUE(registry::find_operation(*info, "Only", false)->takes_string);  // the one form there is
  // An unknown name gives null, so a caller has to check the result before using it.
  EXPECT_EQ(registry::find_operation(*info, "Nope", true), nullptr);

  // A and B both take no argument, so no caller could choose between them under one name. Defining
  // such a class throws at once.
  struct Same : Component {
    void A() {}
    void B() {}
  };
  EXPECT_THROW(define_class<Same>("SameFormTwice", [](auto& c) {
                 c.operation("Op", &Same::A);
                 c.operation("Op", &Same::B);
               }),
               std::logic_error);
}

// With a null argument the message picks the form without a string. The scene's paths reach the
// theme, and getTextData's own photo list stays empty.
TEST_F(InBuildFolder, AMessageWithoutAnArgumentHandsThePathsOn) {
  HostDriver host = app();
  open_card_preview(host);
  HostReply r = host.send(dev_message("GetSelectedImgPath", nullptr));
  ASSERT_TRUE(r.ok()) << r.error();
  // This line is logged by the form that takes a string, so its absence shows that the other form
  // ran.
  EXPECT_FALSE(r.has_log("CallGetImag"));
  host.send(frames(12));
  EXPECT_EQ(value_of(host, get("ThemeController", "ThemeController", "Card_splitPath")), kScenePhotoList);
  EXPECT_EQ(value_of(host, get("getTextData", "getTextData", "Card_GetImages")), Json::array());
}

}  // namespace
}  // namespace kestrava::testing
