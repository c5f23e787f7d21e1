// The host protocol as a host sees it: lines in, events and replies out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/host/host_test_support.h"
#include "tests/support/sanitizers.h"

namespace kestrava::testing {
namespace {

// Drives a host process through its line protocol and checks the replies, the events that come
// with them, the exit status and the error text. A test builds a HostDriver with start options,
// sends commands as JSON objects or raw lines, and reads fields and events from the HostReply.
// State lives in the driven process, so the order of sends matters: scene objects are there only
// after the first frames, and frame numbers carry on from one command to the next.
// close_and_wait() ends a run and gives its status: 0 after a normal session, 2 when the options
// or the set-up are refused.
TEST(HostProtocol, BadLinesGetOkFalseAndTheDriverGoesOn) {
  HostDriver host(test_scene_args({"--platform", "android"}));
  // Many rows below name scene objects, which exist only once a frame has loaded them. This frame
  // also counts towards the number checked at the end.
  ASSERT_TRUE(host.send(frames(1)).ok());
  // `error_part` is matched as a substring, so a message may be reworded around it without
  // breaking the row.
  struct Case {
    const char* line;
    const char* error_part;
  };
  // The ids differ from row to row, so a reply that carried an earlier command's id would fail.
  // One id is text, to show that an id need not be a number.
  const Case cases[] = {
      {"this is not json", "not a JSON object"},
      {"", "not a JSON object"},
      {"[1,2,3]", "a command is a JSON object"},
      {"42", "a command is a JSON object"},
      {R"({"id":1})", "missing field \"cmd\""},
      {R"({"id":2,"cmd":7})", "\"cmd\" must be a string"},
      {R"({"id":3,"cmd":"fly"})", "unknown command \"fly\""},
      {R"({"id":4,"cmd":"frames"})", "missing field \"count\""},
      {R"({"id":5,"cmd":"frames","count":"x"})", "must be an integer"},
      {R"({"id":6,"cmd":"frames","count":-1})", "at least 0"},
      {R"({"id":7,"cmd":"frames","count":1,"dt":0})", "\"dt\""},
      {R"({"id":8,"cmd":"message","object":"Nobody","op":"SetContex"})", "no scene object \"Nobody\""},
      {R"({"id":9,"cmd":"message","object":"PackageManager","op":"Fly"})", "public operation \"Fly\""},
      {R"({"id":10,"cmd":"message","object":"PackageManager"})", "missing field \"op\""},
      {R"({"id":11,"cmd":"message","object":"ShowToast","op":"ToAndroidClipBoard","arg":5})", "\"arg\" must be a string"},
      {R"({"id":12,"cmd":"call","object":"ShowToast","component":"Nope","op":"x"})", "unknown component class \"Nope\""},
      {R"({"id":13,"cmd":"call","object":"ShowToast","component":"ShowToast","op":"ToAndroidClipBoard"})",
       "takes a string"},
      {R"({"id":14,"cmd":"get","object":"ShowToast","component":"LoggerHelper","field":"appManager"})",
       "has no LoggerHelper"},
      {R"({"id":15,"cmd":"get","object":"ShowToast","component":"ShowToast","field":"nope"})", "no field \"nope\""},
      {R"({"id":16,"cmd":"get","object":"ShowToast","field":"colour"})", "scene objects have the fields"},
      {R"({"id":17,"cmd":"get","class":"Nope","field":"x"})", "unknown class \"Nope\""},
      {R"({"id":18,"cmd":"get","class":"ShowToast","field":"nothing"})", "no class-wide value"},
      {R"({"id":19,"cmd":"get","object":"ShowToast","class":"Time","field":"x"})", "not both"},
      {R"({"id":20,"cmd":"set","object":"ShowToast","component":"ShowToast","field":"isSplashLoad","value":"x"})",
       "expected int"},
      {R"({"id":21,"cmd":"set","object":"ShowToast","component":"ShowToast","field":"isSplashLoad"})",
       "missing field \"value\""},
      {R"({"id":22,"cmd":"set","class":"Scene","field":"name","value":"x"})", "read-only"},
      {R"({"id":23,"cmd":"run_until","max_frames":5})", "exactly one"},
      {R"({"id":24,"cmd":"run_until","log":"x"})", "missing field \"max_frames\""},
      {R"({"id":25,"cmd":"load_scene","name":"Nowhere"})", "no scene named \"Nowhere\""},
      {R"({"id":26,"cmd":"load_scene","index":9})", "no scene with build index 9"},
      {R"({"id":27,"cmd":"key","key":"home"})", "unknown key"},
      {R"({"id":28,"cmd":"permissions","results":[["maybe"]]})", "\"granted\""},
      {R"({"id":29,"cmd":"permissions","results":["granted"]})", "must be a list"},
      {R"({"id":30,"cmd":"set_setting","key":"k","value":[1]})", "an integer, a float or a string"},
      {R"({"id":31,"cmd":"set_setting","key":"k","value":4294967296})", "out of range"},
      {R"({"id":32,"cmd":"click","object":"IdleButton"})", "not interactable"},
      {R"({"id":33,"cmd":"click","object":"Canvas"})", "has no Button"},
      {R"({"id":34,"cmd":"input","object":"Canvas","text":"x"})", "has no InputField"},
      {R"({"id":35,"cmd":"answer","method":"getDirectoryDCIM"})", "missing field \"value\""},
      {R"({"id":36,"cmd":"fail","method":"ChoosePhotos","error":3})", "\"error\" must be a string or null"},
      {R"({"id":37,"cmd":"tree","object":"Nobody"})", "no scene object"},
      {R"({"id":"text id","cmd":"delete_setting"})", "missing field \"key\""},
      {R"({"id":38,"cmd":"frames","count":9223372036854775807})", "\"count\" must be at most 1000000"},
      {R"({"id":39,"cmd":"frames","count":1000001})", "\"count\" must be at most 1000000"},
      {R"({"id":40,"cmd":"frames","count":2.5})", "\"count\" must be an integer"},
      {R"({"id":41,"cmd":"run_until","log":"x","max_frames":4294967296})", "\"max_frames\" must be at most 1000000"},
      {R"({"id":42,"cmd":"run_until","log":"x","max_frames":-3})", "\"max_frames\" must be at least 0"},
      {R"({"id":43,"cmd":"run_until","log":"x","max_frames":1e3})", "\"max_frames\" must be an integer"},
      {"{\"id\":44,\"cmd\":\"\xff\"}", "not a JSON object"},  // the reply quotes the byte, as U+FFFD
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The text goes out as it stands: rows such as `this is not json` could not be built from a
    // Json value.
    HostReply r = host.send_line(c.line);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error().find(c.error_part), std::string::npos) << r.error();
    // With `false` as the last argument the parser does not throw. A line that fails to parse
    // gives a discarded value, for which is_object() is false, so the id check is skipped for it,
    // as it is for `42` and `[1,2,3]`.
    Json sent = Json::parse(c.line, nullptr, false);
    if (sent.is_object() && sent.contains("id")) {
      // Compared as JSON, so the id must come back with its type as well: the number 5 would not
      // match the text "5".
      EXPECT_EQ(r.reply["id"], sent["id"]);
    }
  }
  // Nothing changed: the refused frames did not run and the refused value was not written.
  HostReply r = host.send(frames(1));
  ASSERT_TRUE(r.ok());
  // One frame at the top and one here make 2. A `frames` or `run_until` row that ran even one
  // frame before being refused would push the number higher.
  EXPECT_EQ(r["frame"], 2);
  EXPECT_EQ(host.send(get_field("ShowToast", "ShowToast", "isSplashLoad"))["value"], 0);
  // Refused commands do not count as a failed session: the exit status is still 0.
  EXPECT_EQ(host.close_and_wait(), 0);
}

// A line longer than 16 MB is dropped as it arrives, whatever it holds: the reply says so, the next
// line runs, and the driver never holds much of it (a 500 MB line once cost 8.9 GB).
TEST(HostProtocol, OverLongLinesAreRefusedAndTheDriverGoesOn) {
  HostDriver host(test_scene_args());
  // 16 << 20 is 16,777,216 bytes. The bound is inclusive: a line of that length runs, and one byte
  // more is refused.
  constexpr std::size_t kLimit = std::size_t{16} << 20;
  // Spaces after the closing brace are plain JSON whitespace, so the padded line is still the same
  // `frames` command and only its length can get it refused.
  auto padded = [](std::size_t size) {
    std::string line = R"({"cmd":"frames","count":1})";
    line.resize(size, ' ');
    return line;
  };
  // Valid JSON that is costly to parse: each step adds two bytes and one element, so the loop
  // stops at 17,825,792 bytes with 8,912,896 ones.
  std::string ones = "[1";
  while (ones.size() < (std::size_t{17} << 20)) ones += ",1";
  ones += "]";
  struct Case {
    const char* what;
    std::string line;
    bool refused;
  };
  // `ones` is moved into its row because it is not needed again, which spares the test a second 17
  // MB string.
  const Case cases[] = {
      {"a command padded to the limit", padded(kLimit), false},
      {"one byte over the limit", padded(kLimit + 1), true},
      {"17 MB of an array of ones", std::move(ones), true},
  };
  // The frame number the driver should have reached. The accepted line adds one and the `frames`
  // after each row adds another, so the replies to those read 2, 3 and 4.
  int frame = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostReply r = host.send_line(c.line);
    if (c.refused) {
      EXPECT_FALSE(r.ok());
      // Only the first 200 characters are printed, so that a failure cannot flood the log should
      // the reply quote the line.
      EXPECT_NE(r.error().find("line longer than 16 MB"), std::string::npos) << r.error().substr(0, 200);
    } else {
      EXPECT_TRUE(r.ok()) << r.error();
      ++frame;
    }
    // Shows that reading resumed at the start of a new line. If a rest of the dropped line were
    // taken as a command, this reply would answer that rest.
    HostReply next = host.send(frames(1));
    ASSERT_TRUE(next.ok()) << next.error();
    EXPECT_EQ(next["frame"], ++frame);
  }
  // The process has ended before its peak is read below, so the figure can take in the whole run.
  EXPECT_EQ(host.close_and_wait(), 0);
  // Measured where the allocator is the real one: AddressSanitizer's starts near 370 MB and holds
  // freed blocks back on purpose. Optimised, this run peaks near 90 MB; holding the lines whole, 390.
#if !defined(KESTRAVA_UNDER_ASAN)
  ASSERT_TRUE(host.peak_rss_kb());
  // 200 * 1024 KiB is 200 MB, which lies between the two measured peaks with room on both sides,
  // so it tells dropping the lines from holding them without failing on small changes.
  EXPECT_LT(*host.peak_rss_kb(), 200 * 1024) << "KiB at the peak";
#endif
}

// Starting the process loads no scene; the first frame does. Until then the tree is an empty
// array, not an error, while a get on a scene object is refused.
TEST(HostProtocol, NothingLoadsBeforeTheFirstFrames) {
  HostDriver host(test_scene_args());
  HostReply tree = host.send({{"cmd", "tree"}});
  ASSERT_TRUE(tree.ok());
  EXPECT_EQ(tree["tree"], Json::array());
  EXPECT_FALSE(host.send(get_field("ShowToast", "ShowToast", "input")).ok());

  HostReply first = host.send(frames(1));
  ASSERT_TRUE(first.ok());
  // The scene event comes with the reply to the command whose frame did the loading, so it has to
  // be looked for there and not in a later reply.
  auto loaded = first.events_of("scene");
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0]["name"], "Launch");
  EXPECT_EQ(loaded[0]["index"], 0);
  EXPECT_EQ(first["frame"], 1);
  EXPECT_EQ(host.send(get_class("Scene", "name"))["value"], "Launch");
}

// The reads come before the writes because both touch some of the same values: once the second
// table has run, `timeScale` is 0.5 and `width` is 480, and the first table would no longer match.
TEST(HostProtocol, GetAndSetReachFieldsObjectsAndClassValues) {
  HostDriver host(test_scene_args({"--screen", "360x640"}));
  // Two frames, because the table expects `frameCount` to be 2. Gets run no frames, so the number
  // holds for the whole loop.
  ASSERT_TRUE(host.send(frames(2)).ok());
  struct Read {
    Json command;
    Json expected;
  };
  // Values are compared as JSON, so `false` does not equal 0, while 1 and 1.0 are equal because
  // numbers compare by value. A row whose value is an object, such as `instance`, expects its
  // name, and null where there is none.
  const Read reads[] = {
      {get_field("ShowToast", "ShowToast", "isSplashLoad"), 0},
      {get_field("ShowToast", "ShowToast", "isSwipeDone"), false},
      {get_field("ShowToast", "ShowToast", "currentActivity"), nullptr},  // desktop: no activity
      {get_field("LoggerHelper", "LoggerHelper", "logViewerTemplate"), "LogViewerTemplate"},
      {{{"cmd", "get"}, {"object", "Canvas"}, {"field", "tag"}}, "Canvas"},
      {{{"cmd", "get"}, {"object", "Canvas"}, {"field", "children"}},
       Json::array({"ToastButton", "SetupButton", "IdleButton", "NameField"})},
      {{{"cmd", "get"}, {"object", "Canvas/NameField"}, {"field", "name"}}, "NameField"},
      {get_class("Time", "frameCount"), 2},
      {get_class("Time", "timeScale"), 1.0},
      {get_class("Screen", "width"), 360},
      {get_class("Screen", "height"), 640},
      {get_class("Scene", "index"), 0},
      {get_class("PackageManager", "instance"), "PackageManager"},
      {get_class("PackageManager", "_pluginInstance"), nullptr},
      {get_class("ShowToast", "instance"), "ShowToast"},
      {get_class("LoggerHelper", "instance"), "LoggerHelper"},
  };
  for (const Read& r : reads) {
    SCOPED_TRACE(r.command.dump());
    HostReply got = host.send(r.command);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got["value"], r.expected);
  }
  // The app settings record reads back as an object with the scene folder's values.
  Json record = host.send(get_field("LoggerHelper", "LoggerHelper", "appManager"))["value"];
  EXPECT_EQ(record["GoogleInterId"], "test-inter");
  EXPECT_EQ(record["isLogEnabled"], false);

  struct Write {
    Json command;  // a get; the set adds "value"
    Json value;
  };
  // Where the table above reads the same value, the one written here differs from it, so a set
  // that was acknowledged but did nothing would fail the read back. 0.5 is exact in a 32-bit float
  // and returns unchanged.
  const Write writes[] = {
      {get_field("ShowToast", "ShowToast", "input"), "copied text"},
      {get_field("ShowToast", "ShowToast", "lastDownloadTheme"), 7},
      {get_class("Time", "timeScale"), 0.5},
      {get_class("Screen", "sleepTimeout"), -1},
      {get_class("Screen", "width"), 480},
      {{{"cmd", "get"}, {"object", "Canvas/IdleButton"}, {"field", "tag"}}, "Idle"},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.command.dump());
    // The set is made from the get by changing `cmd` and adding `value`, so both address the same
    // place.
    Json set = w.command;
    set["cmd"] = "set";
    set["value"] = w.value;
    HostReply s = host.send(set);
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(host.send(w.command)["value"], w.value);
  }
  // Only the parent is switched off. NameField is never set itself, so the false read below has to
  // come from its place under Canvas.
  Json deactivate = {{"cmd", "set"}, {"object", "Canvas"}, {"field", "active"}, {"value", false}};
  ASSERT_TRUE(host.send(deactivate).ok());
  EXPECT_EQ(host.send({{"cmd", "get"}, {"object", "Canvas/NameField"}, {"field", "activeInHierarchy"}})["value"], false);
}

TEST(HostProtocol, TreeListsNamesActiveFlagsAndClasses) {
  HostDriver host(test_scene_args());
  ASSERT_TRUE(host.send(frames(1)).ok());
  HostReply one = host.send({{"cmd", "tree"}, {"object", "Canvas/ToastButton"}});
  ASSERT_TRUE(one.ok());
  // The whole node is compared, so an extra or missing key fails too. The order of keys does not
  // matter, but that of the arrays does.
  EXPECT_EQ(one["tree"], Json({{"name", "ToastButton"}, {"active", true}, {"components", Json::array({"Button"})},
                              {"children", Json::array()}}));
  // Taken by value, because the reply it is read from is gone at the end of the statement.
  Json all = host.send({{"cmd", "tree"}})["tree"];
  ASSERT_EQ(all.size(), 2u);  // the active scene, then the objects that survive scene loads
  EXPECT_EQ(all[0]["scene"], "Launch");
  EXPECT_EQ(all[1]["scene"], "survivors");
  std::vector<std::string> survivors;
  for (const Json& o : all[1]["objects"]) survivors.push_back(o["name"]);
  // Comparing vectors fixes the order as well as the names, so a change in the order in which the
  // survivors are listed fails here.
  EXPECT_EQ(survivors, (std::vector<std::string>{"PackageManager", "ShowToast", "LoggerHelper"}));
}

// Two processes use one data folder in turn: the first writes the settings and exits, the second
// reads them back. What the second reports can therefore only have come through the folder.
TEST(HostProtocol, SettingsKeepEachValuesType) {
  auto data = std::filesystem::temp_directory_path() / ("kestrava-host-settings-" + std::to_string(::getpid()));
  // An earlier run that was cut short may have had the same process id, and settings it left
  // behind would upset the count of three below.
  std::filesystem::remove_all(data);
  {
    HostDriver host(test_scene_args({"--data", data.string()}));
    // Four values go in and "Whole" is deleted again, which leaves the three that the second
    // process must report.
    const std::pair<const char*, Json> values[] = {{"Count", 5}, {"Ratio", 2.5}, {"Whole", 2.0}, {"Name1", "Asha"}};
    for (const auto& [key, value] : values) {
      Json cmd = {{"cmd", "set_setting"}, {"key", key}};
      cmd["value"] = value;
      HostReply r = host.send(cmd);
      ASSERT_TRUE(r.ok()) << r.error();
    }
    ASSERT_TRUE(host.send({{"cmd", "delete_setting"}, {"key", "Whole"}}).ok());
    // The first process has to be gone before the second starts on the same folder, hence the wait
    // here and the block around this driver.
    EXPECT_EQ(host.close_and_wait(), 0);
  }
  HostDriver again(test_scene_args({"--data", data.string()}));
  HostReply r = again.send({{"cmd", "settings"}});
  ASSERT_TRUE(r.ok());
  const Json& s = r["settings"];
  EXPECT_EQ(s.size(), 3u);
  // The type needs its own check: 5 and 5.0 compare equal as JSON numbers, so the value check
  // alone would accept an integer that came back as a float.
  EXPECT_TRUE(s["Count"].is_number_integer());
  EXPECT_EQ(s["Count"], 5);
  EXPECT_TRUE(s["Ratio"].is_number_float());
  EXPECT_EQ(s["Ratio"], 2.5);
  EXPECT_EQ(s["Name1"], "Asha");
  EXPECT_EQ(again.close_and_wait(), 0);
  std::filesystem::remove_all(data);
}

TEST(HostProtocol, FloatSettingsPrintWithAFraction) {
  HostDriver host(test_scene_args());
  // Both values are risky to print. 3.0 could lose its fraction and be read as an integer, and 0.1
  // held as a 32-bit float and widened as it is would print as 0.10000000149011612.
  ASSERT_TRUE(host.send({{"cmd", "set_setting"}, {"key", "Whole"}, {"value", 3.0}}).ok());
  ASSERT_TRUE(host.send({{"cmd", "set_setting"}, {"key", "Tenth"}, {"value", 0.1}}).ok());
  // The raw line, as a host reads it: 3.0 stays a float and 0.1 prints as 0.1.
  std::string line = "{\"id\":\"raw\",\"cmd\":\"settings\"}";
  HostReply r = host.send_line(line);
  // The text is compared and not the numbers, since 3 and 3.0 would be equal as numbers. "Tenth"
  // is expected first although "Whole" was set first.
  EXPECT_EQ(r.reply["settings"].dump(), R"({"Tenth":0.1,"Whole":3.0})");
}

TEST(HostProtocol, LoadSceneAndRunUntil) {
  // The test scenes read `isLogEnabled` as false without this option, and the log line awaited
  // below needs logging on.
  HostDriver host(test_scene_args({"--log-enabled", "true"}));
  // Nothing has asked for "Second" yet, so the wait uses up its three frames and fails. A wait
  // that fails is an ordinary refused reply, and the session goes on.
  HostReply none = host.send({{"cmd", "run_until"}, {"scene", "Second"}, {"max_frames", 3}});
  EXPECT_FALSE(none.ok());
  EXPECT_NE(none.error().find("did not hold within 3 frames"), std::string::npos);

  // The reply only accepts the request. The load happens in the next frame, which is why the wait
  // below reports one frame and carries the scene event.
  ASSERT_TRUE(host.send({{"cmd", "load_scene"}, {"name", "Second"}}).ok());
  HostReply loaded = host.send({{"cmd", "run_until"}, {"scene", "Second"}, {"max_frames", 5}});
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded["frames"], 1);
  ASSERT_EQ(loaded.events_of("scene").size(), 1u);
  EXPECT_EQ(loaded.events_of("scene")[0]["index"], 1);
  // The second scene's LoggerHelper starts in the next frame: logging is on and it has no template.
  HostReply logged = host.send({{"cmd", "run_until"}, {"log", "no log viewer template"}, {"max_frames", 5}});
  ASSERT_TRUE(logged.ok()) << logged.error();
  EXPECT_EQ(logged["frames"], 1);
  // Already there: no frame runs.
  EXPECT_EQ(host.send({{"cmd", "run_until"}, {"scene", "Second"}, {"max_frames", 5}})["frames"], 0);

  // The same request by build index: 0 is "Launch", as the scene event of the first frame gives
  // it.
  ASSERT_TRUE(host.send({{"cmd", "load_scene"}, {"index", 0}}).ok());
  EXPECT_TRUE(host.send({{"cmd", "run_until"}, {"scene", "Launch"}, {"max_frames", 2}}).ok());
}

TEST(HostProtocol, InputClickAndKey) {
  HostDriver host(test_scene_args());
  ASSERT_TRUE(host.send(frames(1)).ok());
  ASSERT_TRUE(host.send({{"cmd", "input"}, {"object", "NameField"}, {"text", "Asha Rani Kumar"}}).ok());
  // The space counts as a character: "Asha" is four, the space the fifth and "Ran" completes the
  // eight.
  EXPECT_EQ(host.send(get_field("NameField", "InputField", "text"))["value"], "Asha Ran");  // characterLimit 8
  // The limit counts characters: nine two-byte ones keep eight, none cut in two.
  ASSERT_TRUE(host.send({{"cmd", "input"}, {"object", "NameField"}, {"text", "aÉÉÉÉÉÉÉÉ"}}).ok());
  HostReply cut = host.send(get_field("NameField", "InputField", "text"));
  ASSERT_TRUE(cut.ok()) << cut.error();
  // The input is 9 characters in 17 bytes and the result 8 characters in 15. Cutting at 8 bytes
  // would keep `a`, three whole letters and half of the fourth, which is not valid UTF-8.
  EXPECT_EQ(cut["value"], "aÉÉÉÉÉÉÉ");
  HostReply click = host.send({{"cmd", "click"}, {"object", "ToastButton"}});
  EXPECT_TRUE(click.ok());
  EXPECT_TRUE(click.events_of("toast").empty());  // desktop: no toast
  // With no toast event on desktop, this field is the evidence that the click reached its handler.
  EXPECT_EQ(host.send(get_field("ShowToast", "ShowToast", "toastString"))["value"], "Hello from a button");
  EXPECT_TRUE(host.send({{"cmd", "key"}, {"key", "back"}}).ok());
}

// The same calls run on both platforms. On desktop they are written as events marked `delivered`
// false and the plugin stays null; on Android the plugin is found first and the events carry no
// such mark.
TEST(HostProtocol, HostCallsAreEventsOnEveryPlatformDeliveredOnlyOnAndroid) {
  {
    HostDriver desktop(test_scene_args({"--platform", "desktop"}));
    ASSERT_TRUE(desktop.send(frames(1)).ok());
    HostReply setup = desktop.send({{"cmd", "click"}, {"object", "SetupButton"}});
    ASSERT_TRUE(setup.ok());
    HostReply call = desktop.send(message("PackageManager", "CallStaticAndroidMethod", "LoadVideo"));
    ASSERT_TRUE(call.ok());
    EXPECT_TRUE(setup.events_of("hostcall").empty());  // no plugin to find off Android
    // Comparing the whole list checks at once that there is one event and that it has no further
    // keys.
    EXPECT_EQ(call.events_of("hostcall"),
              std::vector<Json>{Json({{"event", "hostcall"}, {"method", "LoadVideo"}, {"variant", "CallStaticAndroidMethod"},
                                      {"target", "static"}, {"thread", "caller"}, {"args", Json::array({"<activity>"})},
                                      {"delivered", false}})});
    HostReply ui = desktop.send(message("PackageManager", "CallByRunOnUiThreadStatic", "CallTokenApi"));
    ASSERT_EQ(ui.events_of("hostcall").size(), 1u);
    EXPECT_EQ(ui.events_of("hostcall")[0]["thread"], "ui");
    EXPECT_EQ(desktop.send(get_class("PackageManager", "_pluginInstance"))["value"], nullptr);
  }
  // The application id matters here: the plugin class expected below is this id followed by
  // ".AndroidPlugin".
  HostDriver android(test_scene_args({"--platform", "android", "--app-id", "com.example.maker"}));
  ASSERT_TRUE(android.send(frames(1)).ok());
  HostReply setup = android.send({{"cmd", "click"}, {"object", "SetupButton"}});
  ASSERT_TRUE(setup.ok());
  auto calls = setup.events_of("hostcall");
  // One click makes two calls in a fixed order: `instance` is asked of the class, then
  // `setContext` is called on the object it gave. The size is asserted because both are indexed
  // next.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], Json({{"event", "hostcall"}, {"method", "instance"}, {"variant", "SetContex"},
                            {"target", "static"}, {"thread", "caller"}, {"args", Json::array()},
                            {"object", "class com.example.maker.AndroidPlugin"}}));
  EXPECT_EQ(calls[1]["method"], "setContext");
  EXPECT_EQ(calls[1]["args"], Json::array({"<activity>"}));
  EXPECT_EQ(calls[1]["object"], "com.example.maker.AndroidPlugin@1");
  // The set-up leaves its results in class values, so later calls can use them. On desktop
  // `_pluginInstance` is still null after the same click.
  EXPECT_EQ(android.send(get_class("PackageManager", "_pluginClass"))["value"], "class com.example.maker.AndroidPlugin");
  EXPECT_EQ(android.send(get_class("PackageManager", "activityContext"))["value"], "<activity>");

  // A UI-thread call is written when the host UI thread runs it: right after the message.
  HostReply ui = android.send(message("PackageManager", "CallByRunOnUiThreadStatic", "CallTokenApi"));
  auto ui_calls = ui.events_of("hostcall");
  ASSERT_EQ(ui_calls.size(), 1u);
  EXPECT_EQ(ui_calls[0]["thread"], "ui");
  EXPECT_EQ(ui_calls[0]["args"], Json::array());
  EXPECT_EQ(android.close_and_wait(), 0);
}

// The same bounds hold for a step given per command as `dt` and for one given at start as `--fps`.
// The first is refused in a reply and the session goes on; the second ends the process with status
// 2.
TEST(HostProtocol, FrameStepsOutsideTheirRangeAreRefused) {
  HostDriver host(test_scene_args());
  struct Case {
    Json dt;
    bool ok;
  };
  // The upper bound is inclusive: 10 passes and 10.001 does not. Below, anything above zero will
  // do, even 1e-300. The text "1" is refused because a number is wanted, not something that reads
  // like one.
  const Case cases[] = {
      {2002.5, false}, {3000, false}, {10.001, false}, {1e308, false}, {-1, false}, {"1", false},
      {10, true},      {1e-300, true}, {0.5, true},
  };
  // Counts the frames that should have run, whichever command ran them.
  std::int64_t ran = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt.dump());
    for (const char* cmd : {"frames", "run_until"}) {
      Json line = {{"cmd", cmd}, {"dt", c.dt}};
      // Each command needs its own fields to get as far as the step. The log text awaited here
      // never appears, so an accepted `run_until` runs its single frame and then reports failure.
      if (std::string(cmd) == "frames") line["count"] = 1;
      else line.update({{"log", "never written"}, {"max_frames", 1}});
      HostReply r = host.send(line);
      if (!c.ok) {
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().find("\"dt\" must be a number of seconds above 0 and at most 10"), std::string::npos)
            << r.error();
      } else if (std::string(cmd) == "frames") {
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r["frame"], ++ran);
      } else {
        // An accepted `run_until` is not ok either, so its reply is left unchecked. That its frame
        // ran shows in the number of the next `frames` reply.
        ++ran;  // one frame ran; the condition did not hold
      }
    }
  }
  // Three accepted steps with two commands each make 6 frames, so this one is number 7. A refused
  // step that ran a frame would show here.
  EXPECT_EQ(host.send(frames(1))["frame"], ran + 1);
  EXPECT_EQ(host.close_and_wait(), 0);

  // 0.05 frames a second would mean steps of 20 seconds, over the limit of 10. `nan` has its own
  // row because every ordering comparison with it is false, so a test for too small or too large
  // alone would let it through.
  for (const char* fps : {"0.0004", "0.05", "1000.5", "nan", "inf"}) {
    SCOPED_TRACE(fps);
    HostDriver bad(test_scene_args({"--fps", fps}));
    EXPECT_EQ(bad.close_and_wait(), 2);
    EXPECT_NE(bad.stderr_text().find("--fps: must be from 0.1 to 1000"), std::string::npos) << bad.stderr_text();
  }
  // Both ends of the range are allowed: 0.1 gives steps of exactly 10 seconds, the largest `dt`,
  // and 1000 gives steps of a millisecond.
  for (const char* fps : {"0.1", "1000"}) {
    SCOPED_TRACE(fps);
    HostDriver slow(test_scene_args({"--fps", fps}));
    HostReply r = slow.send(frames(2));
    EXPECT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(slow.close_and_wait(), 0);
  }
}

TEST(HostProtocol, BadOptionsAndSetUpFailuresExitWithTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* error_part;
  };
  // The last row has a well-formed option whose folder does not exist, so the failure comes from
  // the set-up. The message must name the file that was wanted there.
  const Case cases[] = {
      {{"--fps", "0"}, "--fps"},
      {{"--platform", "ios"}, "--platform"},
      {{"--screen", "wide"}, "--screen"},
      {{"--now", "yesterday"}, "--now"},
      {{"--seed"}, "--seed needs a value"},
      {{"--colour", "red"}, "unknown option \"--colour\""},
      {{"--scenes", "/nonexistent/kestrava/scenes"}, "scene-list.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error_part);
    // Each row needs its own process, since a refused start ends it. No command is sent: the
    // status and the error text are all there is to check.
    HostDriver host(c.args);
    EXPECT_EQ(host.close_and_wait(), 2);
    EXPECT_NE(host.stderr_text().find(c.error_part), std::string::npos) << host.stderr_text();
  }
}

}  // namespace
}  // namespace kestrava::testing

namespace kestrava::testing {
namespace {

TEST(HostProtocol, SnapshotWritesTheLastScreenFrameAsPng) {
  auto png = std::filesystem::temp_directory_path() / ("kestrava-host-snapshot-" + std::to_string(::getpid()) + ".png");
  HostDriver host(test_scene_args({"--screen", "90x160"}));
  // Before the first frame there is no picture to write, and the refusal tells the host what to do
  // first.
  HostReply early = host.send({{"cmd", "snapshot"}, {"path", png.string()}});
  EXPECT_FALSE(early.ok());
  EXPECT_NE(early.error().find("run frames first"), std::string::npos);
  ASSERT_TRUE(host.send(frames(1)).ok());
  HostReply r = host.send({{"cmd", "snapshot"}, {"path", png.string()}});
  ASSERT_TRUE(r.ok()) << r.error();
  std::ifstream in(png, std::ios::binary);
  char magic[8] = {};
  in.read(magic, 8);
  // A PNG file starts with an eight-byte signature whose first byte is not text, so the letters
  // are looked for from the second byte on.
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
  std::filesystem::remove(png);
  HostReply bad = host.send({{"cmd", "snapshot"}, {"path", "/nonexistent/folder/x.png"}});
  EXPECT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("/nonexistent/folder/x.png"), std::string::npos) << bad.error();
}

TEST(HostProtocol, PathsNumbersAndNamesFromALineAreTakenWholeOrRefusedWithTheRealReason) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kestrava-host-bounds-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  // A folder under the target's own name makes the last step of writing the picture fail, whatever
  // rights the user has.
  fs::create_directories(dir / "folder.png");
  HostDriver host(test_scene_args({"--screen", "90x160"}));
  ASSERT_TRUE(host.send(frames(1)).ok());
  // The name the system would see if the path ended at its NUL. It is kept apart so that the test
  // can check afterwards that no such file was made.
  const std::string cut = (dir / "cut").string();
  struct Case {
    Json command;
    std::string error;  // the whole reason, as the reply gives it
  };
  // Strings with a NUL inside are built with their length, as in ("Show\0Toast", 10). Built from
  // the pointer alone they would end at the NUL, and the row would test nothing.
  const Case cases[] = {
      // The system would take the name up to the NUL: another file than the one asked for.
      {{{"cmd", "snapshot"}, {"path", cut + std::string("\0.png", 5)}},
       "\"path\" holds a NUL character, which no file name can: " + cut + "\\u0000.png"},
      // The rename's own reason, not that of the clean-up after it.
      {{{"cmd", "snapshot"}, {"path", (dir / "folder.png").string()}},
       "cannot write PNG " + (dir / "folder.png").string() + ": Is a directory"},
      // Text after a NUL is kept.
      {{{"cmd", "get"}, {"object", std::string("Show\0Toast", 10)}, {"field", "name"}},
       "no scene object \"Show\\u0000Toast\" in the loaded scenes"},
      // Numbers a 32-bit float cannot hold would read back as null.
      {{{"cmd", "set_setting"}, {"key", "huge"}, {"value", 1e308}}, "float settings are 32-bit: 1e+308 is out of range"},
      {{{"cmd", "set_setting"}, {"key", "huge"}, {"value", -3.5e38}}, "float settings are 32-bit: -3.5e+38 is out of range"},
      {{{"cmd", "set"}, {"class", "Time"}, {"field", "timeScale"}, {"value", 1e39}},
       "Time.timeScale is a 32-bit float: 1e+39 is out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.dump());
    HostReply r = host.send(c.command);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_FALSE(fs::exists(cut)) << "nothing is written under the shortened name";
  // A refused value must leave no key at all, not even one holding null.
  EXPECT_FALSE(host.send({{"cmd", "settings"}}).reply["settings"].contains("huge"));
  EXPECT_EQ(host.send(get_class("Time", "timeScale")).reply["value"], 1.0);
  // The largest float a setting holds goes in and comes back.
  ASSERT_TRUE(host.send({{"cmd", "set_setting"}, {"key", "max"}, {"value", 3.4e38}}).ok());
  // A 32-bit float reaches about 3.4028e38, so 3.4e38 fits while the 3.5e38 of the table does not.
  // Equality also needs the short decimal form back, since the stored float widened as it is would
  // be a slightly different number.
  EXPECT_EQ(host.send({{"cmd", "settings"}}).reply["settings"]["max"], 3.4e38);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kestrava::testing
