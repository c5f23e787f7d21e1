"""One video from Python: the one call, then the same road step by step with kestrava.Core.
    python3 road.py THEME.pkg SONG OUT_FOLDER PHOTO..."""
import json
import os
import sys

import kestrava

theme, song, out, photos = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]

# The one call.
video = kestrava.render(theme, photos, song=song, names=["Asha", "Ravi"], out=os.path.join(out, "one-call.mp4"))
print(video)

# Step by step, with the host calls as Python values.
done = []


def on_host_call(call):
    if call.method == "videoComplete":
        done.append(call.args[0])


def settle(core):
    core.frames(2)
    for _ in range(1800):  # at most a minute of theme time
        if (not core.get(object="Canvas/ImageSelectLoading", field="activeInHierarchy")
                and core.get(object="ThemePrepare", component="ThemePrepare", field="DownloadPreview") is not None):
            core.frames(3)
            return
        core.frames(1)
    raise RuntimeError("the preview did not settle")


with kestrava.Core(videos_dir=out, on_host_call=on_host_call) as core:
    core.command({"cmd": "run_until", "scene": "Preview", "max_frames": 900})
    core.frames(1)
    template = kestrava.package_templates(theme)[0]
    core.message("ThemeController", "LoadDownloadTheme",
                 json.dumps({"bundlePath": theme, "prefabName": template, "imagesPath": "", "musicPath": ""}))
    settle(core)
    core.message("ThemePrepare", "GetSelectedImgPath", "?".join(photos))
    settle(core)
    core.message("ThemePrepare", "GetSelectedMusicPath", song)
    settle(core)
    core.message("ThemePrepare", "EditText", json.dumps({"Bdate": "5", "Bmonth": "June", "data": ["Asha", "Ravi"]}))
    settle(core)
    core.command({"cmd": "set", "object": "Canvas/WatermarkPanel", "field": "active", "value": True})
    core.command({"cmd": "input", "object": "Canvas/WatermarkPanel/Name", "text": "Asha"})
    core.message("ThemePrepare", "DoneWatermark")
    for _ in range(30 * 600):
        if done:
            break
        core.frames(1)
if not done:
    raise RuntimeError("no video")
print(done[0])
