import com.kestrava.Core;
import com.kestrava.HostCall;
import com.kestrava.KestravaException;

import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CopyOnWriteArrayList;

/**
 * A Java host as the Android app drives the core: launch, the theme store's LoadDownloadTheme,
 * photo and song answers, texts, watermark, export, "videoComplete" with a file ffprobe reads,
 * OnStopCapturing and back to the preview; then the errors a host can meet.
 *   java RoadHost BUILD_DIR WORK_DIR
 * Exits 0 when every check held, 1 naming the first that did not.
 */
public final class RoadHost {
  static final List<HostCall> calls = new CopyOnWriteArrayList<>();
  static final List<String> logs = new CopyOnWriteArrayList<>();
  static final List<String> events = new CopyOnWriteArrayList<>();

  static void check(boolean holds, String what) {
    if (!holds) {
      System.err.println("FAILED: " + what);
      System.exit(1);
    }
    System.out.println("ok: " + what);
  }

  static String quoted(String s) {
    StringBuilder b = new StringBuilder("\"");
    for (char c : s.toCharArray()) {
      if (c == '"' || c == '\\') b.append('\\').append(c);
      else if (c < 0x20) b.append(String.format("\\u%04x", (int) c));
      else b.append(c);
    }
    return b.append('"').toString();
  }

  static String value(Core core, String get) throws KestravaException {
    String reply = core.command(get);
    int at = reply.indexOf("\"value\":");
    return at < 0 ? "null" : reply.substring(at + 8, reply.length() - 1);
  }

  static String scene(Core core) throws KestravaException {
    return value(core, "{\"cmd\":\"get\",\"class\":\"Scene\",\"field\":\"name\"}");
  }

  static void settle(Core core) throws KestravaException {
    core.frames(2);
    for (int i = 0; i < 1800; ++i) {
      boolean loading = value(core, "{\"cmd\":\"get\",\"object\":\"Canvas/ImageSelectLoading\",\"field\":\"activeInHierarchy\"}").equals("true");
      boolean preview = !value(core, "{\"cmd\":\"get\",\"object\":\"ThemePrepare\",\"component\":\"ThemePrepare\",\"field\":\"DownloadPreview\"}").equals("null");
      if (!loading && preview) {
        core.frames(3);
        return;
      }
      core.frames(1);
    }
    check(false, "the preview settles");
  }

  static String videoComplete() {
    for (HostCall c : calls)
      if (c.method.equals("videoComplete")) return c.text(0);
    return null;
  }

  public static void main(String[] argv) throws Exception {
    String build = argv[0];
    Path work = Path.of(argv[1]);
    Path dcim = Files.createDirectories(work.resolve("DCIM"));
    Core.Options options = new Core.Options();
    options.android = true;
    options.dataDir = work.resolve("data").toString();
    options.logEnabled = true;
    Core.Listener listener = new Core.Listener() {
      @Override public void onHostCall(HostCall call) { calls.add(call); }
      @Override public void onLog(String line) { logs.add(line); }
      @Override public void onEvent(String name, String json) { events.add(name); }
    };
    check(!Core.version().isEmpty(), "the library says its version");
    Core core = new Core(options, listener);
    try {
      new Core(options, listener);
      check(false, "a second core is refused");
    } catch (KestravaException e) {
      check(e.status == KestravaException.BUSY && e.getMessage().contains("one core a process"), "a second core is refused: " + e.getMessage());
    }

    core.answer("getDirectoryDCIM", dcim.toString());
    core.frames(1);
    check(calls.stream().anyMatch(c -> c.method.equals("instance") && c.variant.equals("SetContex")), "the launch's host calls reach the listener");
    core.message("SplashScreen", "LoadPreviewAndroidScreen", null);
    core.command("{\"cmd\":\"run_until\",\"scene\":\"Preview\",\"max_frames\":300}");
    check(scene(core).equals("\"Preview\""), "the preview scene is up");
    core.frames(1);

    String description = "{\"bundlePath\":" + quoted(build + "/themes/card.pkg") + ",\"prefabName\":\"CardTheme\",\"imagesPath\":\"\",\"musicPath\":\"\"}";
    core.message("ThemeController", "LoadDownloadTheme", description);
    settle(core);
    String photos = String.join("?", build + "/sample-photos/landscape.jpg", build + "/sample-photos/square.png",
                                build + "/sample-photos/portrait-exif6.jpg");
    core.message("ThemePrepare", "GetSelectedImgPath", photos);
    settle(core);
    core.message("ThemePrepare", "GetSelectedMusicPath", build + "/sample-songs/card.mp3");
    settle(core);
    // A name outside the BMP crosses JNI as real UTF-8.
    core.message("ThemePrepare", "EditText", "{\"Bdate\":\"5\",\"Bmonth\":\"June\",\"data\":[\"Asha \uD83C\uDF89\",\"Ravi\"]}");
    settle(core);
    check(value(core, "{\"cmd\":\"get\",\"class\":\"ThemePrepare\",\"field\":\"data\"}").contains("Asha \uD83C\uDF89"), "the names arrive whole");

    core.command("{\"cmd\":\"set\",\"object\":\"Canvas/WatermarkPanel\",\"field\":\"active\",\"value\":true}");
    core.command("{\"cmd\":\"input\",\"object\":\"Canvas/WatermarkPanel/Name\",\"text\":\"Asha\"}");
    core.message("ThemePrepare", "DoneWatermark", null);
    for (int i = 0; i < 30 * 120 && videoComplete() == null; ++i) core.frames(1);
    String video = videoComplete();
    check(video != null && Path.of(video).getParent().equals(dcim), "videoComplete hands over a video in DCIM: " + video);
    Process probe = new ProcessBuilder("ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                       "stream=width,height", "-of", "csv=p=0", video).redirectErrorStream(true).start();
    String size = new String(probe.getInputStream().readAllBytes()).trim();
    probe.waitFor();
    check(size.equals("720,1280"), "ffprobe reads the video: " + size);

    core.message("Capture", "OnStopCapturing", null);
    check(logs.contains("OnStopCapturing Received"), "the core takes OnStopCapturing");
    // The first export offers the rate-us dialog; "later" leads to the share step and the preview.
    core.command("{\"cmd\":\"click\",\"object\":\"Dialogs/RateUsDialog/Box/Later\"}");
    check(calls.stream().anyMatch(c -> c.method.equals("playerscreen") && c.instance && video.equals(c.text(0))),
          "the share step hands the video to the host");
    String back = scene(core);
    for (int i = 0; i < 600 && !back.equals("\"Preview\""); ++i) {
      core.frames(1);
      back = scene(core);
    }
    check(back.equals("\"Preview\""), "back to the preview");

    // A listener that throws is the caller's exception; calls from inside the listener are refused.
    final Core[] inside = {core};
    final List<String> refused = new ArrayList<>();
    core.close();
    check(new File(video).isFile(), "the video outlives the core");
    try {
      core.frames(1);
      check(false, "a closed core refuses calls");
    } catch (KestravaException e) {
      check(e.status == KestravaException.INVALID_HANDLE && e.getMessage().contains("was destroyed"),
            "a closed core refuses calls: " + e.getMessage());
    }
    Core second = new Core(options, new Core.Listener() {
      @Override public void onHostCall(HostCall call) {
        try {
          inside[0].frames(1);
        } catch (KestravaException e) {
          refused.add(e.getMessage());
        }
        throw new IllegalStateException("host broke on " + call.method);
      }
    });
    inside[0] = second;
    try {
      second.frames(1);
      check(false, "a listener's exception reaches the caller");
    } catch (KestravaException e) {
      check(e.status == KestravaException.CALLBACK && e.getCause() instanceof IllegalStateException,
            "a listener's exception reaches the caller: " + e.getCause());
    }
    check(!refused.isEmpty() && refused.get(0).contains("inside this core's callback"), "a call from inside the listener is refused");
    second.close();

    // A core left open, running on its own thread, as the JVM exits: the shutdown destroys it.
    Core left = new Core(options, listener);
    left.frames(2);
    left.start();
    System.out.println("the Java host's road held");
  }
}
