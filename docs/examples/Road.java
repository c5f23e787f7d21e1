// One video from Java through com.kestrava.Core: the desktop road with the theme, photos, song,
// names and watermark.   java Road THEME.pkg TEMPLATE SONG VIDEO_FOLDER PHOTO...
import com.kestrava.Core;
import com.kestrava.HostCall;
import com.kestrava.KestravaException;

import java.util.Arrays;

public final class Road {
  static volatile String video;

  static boolean holds(Core core, String get, String value) throws KestravaException {
    return core.command(get).contains("\"value\":" + value);
  }

  // A few frames, then until the loading panel is down and the preview is there.
  static void settle(Core core) throws KestravaException {
    core.frames(2);
    for (int i = 0; i < 1800; ++i) {
      if (holds(core, "{\"cmd\":\"get\",\"object\":\"Canvas/ImageSelectLoading\",\"field\":\"activeInHierarchy\"}", "false")
          && !holds(core, "{\"cmd\":\"get\",\"object\":\"ThemePrepare\",\"component\":\"ThemePrepare\",\"field\":\"DownloadPreview\"}", "null")) {
        core.frames(3);
        return;
      }
      core.frames(1);
    }
    throw new IllegalStateException("the preview did not settle");
  }

  static String json(String s) {
    return "\"" + s.replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
  }

  public static void main(String[] args) throws Exception {
    Core.Options options = new Core.Options();
    options.videosDir = args[3];
    Core.Listener listener = new Core.Listener() {
      @Override public void onHostCall(HostCall call) {
        if (call.method.equals("videoComplete")) video = call.text(0);
      }
    };
    try (Core core = new Core(options, listener)) {
      core.command("{\"cmd\":\"run_until\",\"scene\":\"Preview\",\"max_frames\":900}");
      core.frames(1);
      core.message("ThemeController", "LoadDownloadTheme", "{\"bundlePath\":" + json(args[0]) + ",\"prefabName\":"
                   + json(args[1]) + ",\"imagesPath\":\"\",\"musicPath\":\"\"}");
      settle(core);
      core.message("ThemePrepare", "GetSelectedImgPath", String.join("?", Arrays.copyOfRange(args, 4, args.length)));
      settle(core);
      core.message("ThemePrepare", "GetSelectedMusicPath", args[2]);
      settle(core);
      core.message("ThemePrepare", "EditText", "{\"Bdate\":\"5\",\"Bmonth\":\"June\",\"data\":[\"Asha\",\"Ravi\"]}");
      settle(core);
      core.command("{\"cmd\":\"set\",\"object\":\"Canvas/WatermarkPanel\",\"field\":\"active\",\"value\":true}");
      core.command("{\"cmd\":\"input\",\"object\":\"Canvas/WatermarkPanel/Name\",\"text\":\"Asha\"}");
      core.message("ThemePrepare", "DoneWatermark", null);
      for (int i = 0; i < 30 * 600 && video == null; ++i) core.frames(1);
    }
    if (video == null) throw new IllegalStateException("no video");
    System.out.println(video);
  }
}
