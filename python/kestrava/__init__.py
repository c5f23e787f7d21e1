"""Kestrava's core from Python: ctypes over libkestrava's C API (include/kestrava.h).

    import kestrava
    with kestrava.Core(videos_dir="videos", on_host_call=print) as core:
        core.command({"cmd": "run_until", "scene": "Preview", "max_frames": 900})
        core.message("ThemeController", "LoadDownloadTheme", description)
        core.frames(30)

    video = kestrava.render("card.pkg", ["a.jpg", "b.jpg"], song="song.mp3", names=["Asha"], out="a.mp4")

The library is KESTRAVA_LIBRARY when set, else libkestrava.so found the usual way. One core lives
in a process at a time. Callbacks run on the thread whose call caused them (or on the core's own
thread after start()); an exception a callback raises is raised again by the call that ran it.
"""

import atexit
import ctypes
import ctypes.util
import json
import os
import shutil
import tempfile
import weakref
from dataclasses import dataclass, field
from typing import Callable, List, Optional, Union

__all__ = ["Core", "HostCall", "KestravaError", "render", "package_templates", "version"]

OK = 0
ERRORS = {
    1: "invalid handle", 2: "invalid argument", 3: "busy", 4: "refused", 5: "callback failed",
    6: "wrong thread", 7: "failed", 8: "buffer too small", 9: "no frame",
}
EVENT_LOG, EVENT_HOST_CALL, EVENT_OTHER = 0, 1, 2
ARG_OBJECT, ARG_TEXT, ARG_TEXTS = 0, 1, 2


class KestravaError(Exception):
    """A call the core refused or failed: `status` is the C API's code, the message its reason."""

    def __init__(self, status: int, message: str):
        super().__init__(message)
        self.status = status
        self.kind = ERRORS.get(status, "status %d" % status)


class _Arg(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int), ("text", ctypes.c_char_p),
                ("texts", ctypes.POINTER(ctypes.c_char_p)), ("text_count", ctypes.c_size_t)]


class _HostCall(ctypes.Structure):
    _fields_ = [("method", ctypes.c_char_p), ("variant", ctypes.c_char_p), ("instance", ctypes.c_int),
                ("ui_thread", ctypes.c_int), ("args", ctypes.POINTER(_Arg)), ("arg_count", ctypes.c_size_t),
                ("delivered", ctypes.c_int), ("error", ctypes.c_char_p)]


class _Event(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int), ("name", ctypes.c_char_p), ("json", ctypes.c_char_p),
                ("text", ctypes.c_char_p), ("call", ctypes.POINTER(_HostCall))]


_EVENT_FN = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(_Event))


class _Options(ctypes.Structure):
    _fields_ = [("struct_size", ctypes.c_size_t), ("platform", ctypes.c_int), ("data_dir", ctypes.c_char_p),
                ("videos_dir", ctypes.c_char_p), ("scenes_dir", ctypes.c_char_p), ("screen_width", ctypes.c_int),
                ("screen_height", ctypes.c_int), ("realtime", ctypes.c_int), ("fps", ctypes.c_double),
                ("seed", ctypes.c_uint64), ("now", ctypes.c_char_p), ("log_enabled", ctypes.c_int),
                ("on_event", _EVENT_FN), ("user", ctypes.c_void_p),
                ("app_id", ctypes.c_char_p), ("app_version", ctypes.c_char_p), ("sdk_int", ctypes.c_int),
                ("locale", ctypes.c_char_p), ("recordings_dir", ctypes.c_char_p), ("video_size", ctypes.c_char_p),
                ("bit_rate", ctypes.c_int64), ("raw_lines", ctypes.c_int)]


_lib = None
# Cores not closed yet: destroyed as the interpreter exits, since the library's statics go at exit.
_live = weakref.WeakSet()


@atexit.register
def _close_live_cores():
    for core in list(_live):
        try:
            core.close()
        except Exception:
            pass


def _library():
    global _lib
    if _lib is not None:
        return _lib
    path = os.environ.get("KESTRAVA_LIBRARY") or ctypes.util.find_library("kestrava")
    if not path:
        raise OSError("libkestrava not found: set KESTRAVA_LIBRARY to its path")
    lib = ctypes.CDLL(path)
    vp, cp, i64 = ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int64
    sigs = {
        "kestrava_version": ([], cp), "kestrava_abi_version": ([], ctypes.c_int),
        "kestrava_options_init": ([ctypes.POINTER(_Options)], None),
        "kestrava_create": ([ctypes.POINTER(_Options), ctypes.POINTER(vp)], ctypes.c_int),
        "kestrava_destroy": ([vp], ctypes.c_int),
        "kestrava_message": ([vp, cp, cp, cp], ctypes.c_int),
        "kestrava_answer": ([vp, cp, cp], ctypes.c_int),
        "kestrava_frames": ([vp, i64], ctypes.c_int),
        "kestrava_command": ([vp, cp, ctypes.POINTER(vp)], ctypes.c_int),
        "kestrava_package_templates": ([cp, ctypes.POINTER(vp)], ctypes.c_int),
        "kestrava_free": ([vp], None),
        "kestrava_start": ([vp], ctypes.c_int), "kestrava_stop": ([vp], ctypes.c_int),
        "kestrava_read_frame": ([vp, ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_int),
                                 ctypes.POINTER(ctypes.c_int)], ctypes.c_int),
        "kestrava_last_error": ([vp], cp),
    }
    for name, (args, result) in sigs.items():
        f = getattr(lib, name)
        f.argtypes, f.restype = args, result
    if lib.kestrava_abi_version() != 2:
        raise OSError("%s has ABI version %d, this module speaks 2" % (path, lib.kestrava_abi_version()))
    _lib = lib
    return lib


def _text(value: Optional[str]) -> Optional[bytes]:
    return None if value is None else os.fsencode(value) if isinstance(value, os.PathLike) else str(value).encode("utf-8")


def _taken(lib, pointer: ctypes.c_void_p) -> Optional[str]:
    if not pointer.value:
        return None
    try:
        return ctypes.string_at(pointer.value).decode("utf-8", "replace")
    finally:
        lib.kestrava_free(pointer)


def version() -> str:
    return _library().kestrava_version().decode()


def package_templates(package: str) -> List[str]:
    """The template names a theme package holds."""
    lib = _library()
    out = ctypes.c_void_p()
    status = lib.kestrava_package_templates(_text(os.fspath(package)), ctypes.byref(out))
    if status != OK:
        raise KestravaError(status, lib.kestrava_last_error(None).decode("utf-8", "replace"))
    return json.loads(_taken(lib, out))


@dataclass
class HostCall:
    """A host method the core called, with the arguments of the host-call table."""
    method: str
    variant: str
    instance: bool
    ui_thread: bool
    args: List[Union[str, List[str]]] = field(default_factory=list)
    delivered: bool = False
    error: Optional[str] = None


def _decode(b: Optional[bytes]) -> Optional[str]:
    return None if b is None else b.decode("utf-8", "replace")


class Core:
    """One core. on_host_call(HostCall), on_log(str) and on_event(dict) receive what it reports."""

    def __init__(self, platform: str = "desktop", data_dir=None, videos_dir=None, scenes_dir=None,
                 screen=(720, 1280), realtime: bool = False, fps: float = 30, seed: int = 1, now: Optional[str] = None,
                 log_enabled: bool = False, on_host_call: Optional[Callable[[HostCall], None]] = None,
                 on_log: Optional[Callable[[str], None]] = None, on_event: Optional[Callable[[dict], None]] = None):
        if platform not in ("desktop", "android"):
            raise ValueError("platform must be \"desktop\" or \"android\", got %r" % (platform,))
        self._lib = _library()
        self._on_host_call, self._on_log, self._on_event = on_host_call, on_log, on_event
        self._raised: Optional[BaseException] = None
        self._callback = _EVENT_FN(self._deliver)  # kept alive as long as the core
        o = _Options()
        self._lib.kestrava_options_init(ctypes.byref(o))
        self._keep = [_text(os.fspath(p)) if p is not None else None for p in (data_dir, videos_dir, scenes_dir)]
        o.platform = 1 if platform == "android" else 0
        o.data_dir, o.videos_dir, o.scenes_dir = self._keep
        o.screen_width, o.screen_height = int(screen[0]), int(screen[1])
        o.realtime, o.fps, o.seed = int(bool(realtime)), float(fps), int(seed)
        self._now = _text(now)
        o.now = self._now
        o.log_enabled = int(bool(log_enabled))
        o.on_event = self._callback
        handle = ctypes.c_void_p()
        status = self._lib.kestrava_create(ctypes.byref(o), ctypes.byref(handle))
        if status != OK:
            raise KestravaError(status, self._lib.kestrava_last_error(None).decode("utf-8", "replace"))
        self._handle = handle
        _live.add(self)
        self._check(OK)  # a callback that raised while the core started

    def _deliver(self, _user, event_pointer):
        try:
            e = event_pointer.contents
            if e.kind == EVENT_HOST_CALL and self._on_host_call:
                c = e.call.contents
                args = []
                for i in range(c.arg_count):
                    a = c.args[i]
                    args.append([_decode(a.texts[j]) for j in range(a.text_count)] if a.kind == ARG_TEXTS else _decode(a.text))
                self._on_host_call(HostCall(_decode(c.method), _decode(c.variant), bool(c.instance), bool(c.ui_thread),
                                            args, bool(c.delivered), _decode(c.error)))
            elif e.kind == EVENT_LOG and self._on_log:
                self._on_log(_decode(e.text))
            if self._on_event:
                self._on_event(json.loads(e.json))
        except BaseException as error:  # raised again by the call that ran the callback
            if self._raised is None:
                self._raised = error

    def _check(self, status: int) -> None:
        raised, self._raised = self._raised, None
        if raised is not None:
            raise raised
        if status != OK:
            raise KestravaError(status, self._lib.kestrava_last_error(self._handle).decode("utf-8", "replace"))

    def message(self, obj: str, op: str, arg: Optional[str] = None) -> None:
        """A host message: operation `op` of the scene object `obj`, with a string or no argument."""
        self._check(self._lib.kestrava_message(self._handle, _text(obj), _text(op), _text(arg)))

    def answer(self, method: str, value: Optional[str]) -> None:
        """What the host returns from now on for `method`; None for no string."""
        self._check(self._lib.kestrava_answer(self._handle, _text(method), _text(value)))

    def frames(self, count: int = 1) -> None:
        self._check(self._lib.kestrava_frames(self._handle, int(count)))

    def command(self, command: dict) -> dict:
        """Any command of the host protocol; its reply. An ok:false reply raises KestravaError."""
        out = ctypes.c_void_p()
        status = self._lib.kestrava_command(self._handle, json.dumps(command).encode("utf-8"), ctypes.byref(out))
        reply = _taken(self._lib, out)
        self._check(status)
        return json.loads(reply) if reply else {}

    def get(self, **fields):
        """The "value" of a get command: core.get(object="ThemePrepare", component="ThemePrepare", field="data")."""
        return self.command(dict(cmd="get", **fields)).get("value")

    def start(self) -> None:
        self._check(self._lib.kestrava_start(self._handle))

    def stop(self) -> None:
        self._check(self._lib.kestrava_stop(self._handle))

    def read_frame(self):
        """(width, height, premultiplied RGBA bytes, rows top first)."""
        w, h = ctypes.c_int(), ctypes.c_int()
        status = self._lib.kestrava_read_frame(self._handle, None, 0, ctypes.byref(w), ctypes.byref(h))
        if status not in (OK, 8):
            self._check(status)
        buffer = ctypes.create_string_buffer(w.value * h.value * 4)
        self._check(self._lib.kestrava_read_frame(self._handle, buffer, len(buffer), ctypes.byref(w), ctypes.byref(h)))
        return w.value, h.value, buffer.raw

    def close(self) -> None:
        """Destroys the core; a video being recorded is abandoned, with no file left of it."""
        if self._handle is not None:
            _live.discard(self)
            status = self._lib.kestrava_destroy(self._handle)
            self._handle = None
            if status != OK:
                raise KestravaError(status, self._lib.kestrava_last_error(None).decode("utf-8", "replace"))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            if getattr(self, "_handle", None) is not None:
                self.close()
        except Exception:
            pass


def _settle(core: Core, step: str) -> None:
    core.frames(2)
    for _ in range(1800):
        loading = core.get(object="Canvas/ImageSelectLoading", field="activeInHierarchy")
        preview = core.get(object="ThemePrepare", component="ThemePrepare", field="DownloadPreview")
        if not loading and preview is not None:
            core.frames(3)
            return
        core.frames(1)
    raise KestravaError(7, step + " did not finish within a minute of theme time")


def _name_lines(core: Core) -> int:
    """How many name lines the loaded theme shows (as `kestrava render` counts them)."""
    text_theme = core.get(object="ThemeController", component="ThemeController", field="isTextThemeLoop") is True
    shows_all = core.get(object="ThemeController", component="ThemeController", field="isVideoLopp") is True
    loop = "TextThemeLoop" if text_theme else "VideoImageLoop" if shows_all else "CardImageLoop"
    field = "nameList" if text_theme else "YourName_Slideshow_video" if shows_all else "YourName_BDay_video"
    at = core.get(**{"class": loop, "field": "instance"})
    if not isinstance(at, str):
        raise KestravaError(7, "the theme has no %s to show the photos and names" % loop)
    lines = core.get(object=at, component=loop, field=field)
    return len(lines) if isinstance(lines, list) else 0


def _write_names(core: Core, names, day: Optional[int] = None, month: Optional[str] = None) -> None:
    """Writes the names into the loaded theme's record. Every name line gets a name or nothing: a line
    left out would keep the template's own text, a stranger's name in the user's video."""
    names = [str(n) for n in names]
    names += [""] * (_name_lines(core) - len(names))
    record = core.get(**{"class": "ThemePrepare", "field": "data"}) or {}
    text = {"Bdate": str(day) if day else record.get("Bdate", "1"),
            "Bmonth": month or record.get("Bmonth", "January"), "data": names}
    core.message("ThemePrepare", "EditText", json.dumps(text))
    _settle(core, "writing the names")


def render(theme, photos, song=None, names=(), out=None, template: Optional[str] = None,
           watermark: Optional[str] = None, day: Optional[int] = None, month: Optional[str] = None,
           max_seconds: float = 600) -> str:
    """One video of `theme` with `photos` (and `song`, `names`) to `out`; returns its path.

    Without `out` the video keeps the core's own name in the current folder. `template` is needed
    only for a package with several. Without a watermark name the watermark is removed."""
    theme = os.path.abspath(os.fspath(theme))
    templates = package_templates(theme)
    if template is None:
        if len(templates) != 1:
            raise ValueError("%s holds several templates (%s): choose one with template=" % (theme, ", ".join(templates)))
        template = templates[0]
    elif template not in templates:
        raise ValueError("%s has no template %r (it has: %s)" % (theme, template, ", ".join(templates)))
    photos = [os.path.abspath(os.fspath(p)) for p in photos]
    for p in photos:
        if "?" in p:
            raise ValueError("photo %s: a photo's path cannot contain \"?\"" % p)
        if not os.path.isfile(p):
            raise FileNotFoundError("photo %s: no such file" % p)
    if song is not None:
        song = os.path.abspath(os.fspath(song))
        if not os.path.isfile(song):
            raise FileNotFoundError("song %s: no such file" % song)
    work = tempfile.mkdtemp(prefix="kestrava-render-")
    try:
        videos = os.path.join(work, "videos")
        os.mkdir(videos)
        done: List[str] = []

        def on_host_call(call: HostCall) -> None:
            if call.method == "videoComplete" and len(call.args) == 1 and isinstance(call.args[0], str):
                done.append(call.args[0])

        with Core(data_dir=os.path.join(work, "data"), videos_dir=videos, log_enabled=True, on_host_call=on_host_call) as core:
            core.command({"cmd": "run_until", "scene": "Preview", "max_frames": 900})
            core.frames(1)
            description = {"bundlePath": theme, "prefabName": template, "imagesPath": "", "musicPath": song or ""}
            core.message("ThemeController", "LoadDownloadTheme", json.dumps(description))
            _settle(core, "loading the theme " + theme)
            if photos:
                core.message("ThemePrepare", "GetSelectedImgPath", "?".join(photos))
                _settle(core, "loading the photos")
            if song:
                core.message("ThemePrepare", "GetSelectedMusicPath", song)
                _settle(core, "loading the song " + song)
            _write_names(core, names, day, month)
            if watermark:
                core.command({"cmd": "set", "object": "Canvas/WatermarkPanel", "field": "active", "value": True})
                core.command({"cmd": "input", "object": "Canvas/WatermarkPanel/Name", "text": watermark})
                core.message("ThemePrepare", "DoneWatermark")
            else:
                core.message("ThemePrepare", "RemoveWatermark")
                core.message("ThemePrepare", "DoneRemoveWatermark")
                core.message("ThemePrepare", "SkipWatermark")
            for _ in range(int(max_seconds * 30)):
                if done:
                    break
                core.frames(1)
        if not done:
            raise KestravaError(7, "no video within %g s of video time" % max_seconds)
        target = os.path.abspath(os.fspath(out)) if out is not None else os.path.join(os.getcwd(), os.path.basename(done[0]))
        shutil.move(done[0], target)
        return target
    finally:
        shutil.rmtree(work, ignore_errors=True)
