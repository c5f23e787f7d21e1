"""The Python module over libkestrava, as a Python host uses it (Debian's python3, no extension)."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

import kestrava

BUILD = os.environ["KESTRAVA_BUILD_DIR"]


def built(relative):
    return os.path.join(BUILD, relative)


def probe(video):
    return subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
                           "-of", "csv=p=0", video], capture_output=True, text=True).stdout


class CoreTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.videos = os.path.join(self.dir.name, "videos")
        os.mkdir(self.videos)

    def tearDown(self):
        self.dir.cleanup()

    def test_host_calls_logs_and_events_arrive_as_python_values(self):
        # On Android the launch sets up the host's plugin through host calls.
        calls = []
        with kestrava.Core(platform="android", data_dir=os.path.join(self.dir.name, "android"), on_host_call=calls.append) as core:
            core.frames(10)
        self.assertIn(kestrava.HostCall("instance", "SetContex", False, False, [], True, None), calls)

        logs, events = [], []
        with kestrava.Core(data_dir=os.path.join(self.dir.name, "data"), videos_dir=self.videos, log_enabled=True,
                           on_log=logs.append, on_event=events.append) as core:
            reply = core.command({"cmd": "run_until", "scene": "Preview", "max_frames": 900})
            self.assertTrue(reply["ok"])
            self.assertEqual(core.get(**{"class": "Scene", "field": "name"}), "Preview")
            width, height, pixels = core.read_frame()
            self.assertEqual((width, height, len(pixels)), (720, 1280, 720 * 1280 * 4))
            description = {"bundlePath": built("themes/card.pkg"), "prefabName": "CardTheme", "imagesPath": "", "musicPath": ""}
            core.message("ThemeController", "LoadDownloadTheme", json.dumps(description))
            core.frames(5)
        self.assertIn({"event": "scene", "name": "Preview", "index": 1}, events)
        self.assertTrue(any(line.startswith("Load json data is : ") for line in logs), logs[:20])
        self.assertIn({"event": "log", "text": logs[0]}, events)

    def test_errors_are_exceptions_that_say_why(self):
        core = kestrava.Core(data_dir=os.path.join(self.dir.name, "data"))
        with self.assertRaises(kestrava.KestravaError) as second:
            kestrava.Core()
        self.assertEqual(second.exception.kind, "busy")
        self.assertIn("one core a process", str(second.exception))
        core.frames(1)
        with self.assertRaises(kestrava.KestravaError) as refused:
            core.message("NoSuchObject", "Run")
        self.assertEqual(refused.exception.kind, "refused")
        self.assertIn("NoSuchObject", str(refused.exception))
        core.close()
        with self.assertRaises(kestrava.KestravaError) as gone:
            core.frames(1)
        self.assertEqual(gone.exception.kind, "invalid handle")
        with self.assertRaises(ValueError):
            kestrava.Core(platform="ios")
        with self.assertRaises(kestrava.KestravaError) as bad:
            kestrava.Core(fps=0)
        self.assertIn("--fps", str(bad.exception))

    def test_a_callback_that_raises_is_raised_by_the_call_that_ran_it(self):
        def broken(event):
            raise RuntimeError("host side broke on " + event["event"])
        with kestrava.Core(data_dir=os.path.join(self.dir.name, "data"), on_event=broken) as core:
            with self.assertRaises(RuntimeError) as raised:
                core.command({"cmd": "run_until", "scene": "Preview", "max_frames": 900})
            self.assertIn("host side broke on scene", str(raised.exception))
            core.frames(1)  # the core goes on

    def test_an_interpreter_exiting_with_a_core_alive_ends_cleanly(self):
        script = ("import kestrava\n"
                  "core = kestrava.Core(data_dir=%r)\n"
                  "core.frames(2)\n"
                  "core.start()\n" % os.path.join(self.dir.name, "data"))
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)

    def test_render_makes_one_video_in_one_call(self):
        out = os.path.join(self.dir.name, "asha.mp4")
        photos = [built("sample-photos/landscape.jpg"), built("sample-photos/square.png")]
        path = kestrava.render(built("themes/card.pkg"), photos, song=built("sample-songs/card.mp3"),
                               names=["Asha", "Ravi"], out=out, watermark="Asha")
        self.assertEqual(path, out)
        self.assertEqual(probe(out), "720,1280\n")
        with self.assertRaises(ValueError) as wrong:
            kestrava.render(built("themes/card.pkg"), photos, template="NoTheme", out=out)
        self.assertIn("CardTheme", str(wrong.exception))
        with self.assertRaises(FileNotFoundError):
            kestrava.render(built("themes/card.pkg"), [os.path.join(self.dir.name, "none.jpg")], out=out)

    def test_render_gives_every_name_line_a_name_or_nothing(self):
        # The text theme has two name lines; its template shows its own texts on both.
        theme = built("themes/text.pkg")
        cases = [(["Ravi"], ["Ravi", ""]), (["Ravi", "Mina"], ["Ravi", "Mina"]), ([], ["", ""])]
        with kestrava.Core(data_dir=os.path.join(self.dir.name, "data"), videos_dir=self.videos) as core:
            core.command({"cmd": "run_until", "scene": "Preview", "max_frames": 900})
            core.frames(1)
            description = {"bundlePath": theme, "prefabName": kestrava.package_templates(theme)[0], "imagesPath": "",
                           "musicPath": ""}
            core.message("ThemeController", "LoadDownloadTheme", json.dumps(description))
            kestrava._settle(core, "loading the theme")
            at = core.get(**{"class": "TextThemeLoop", "field": "instance"})
            lines = core.get(object=at, component="TextThemeLoop", field="nameList")
            self.assertEqual(len(lines), 2)
            for names, shown in cases:
                kestrava._write_names(core, names)
                self.assertEqual([core.get(object=line, component="Text", field="text") for line in lines], shown, names)


if __name__ == "__main__":
    unittest.main()
