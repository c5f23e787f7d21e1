package com.kestrava;

/**
 * The Kestrava core in a Java host (desktop JVM or Android), over libkestrava_jni and libkestrava.
 *
 * One core lives in a process at a time. Every method may be called from any thread; calls run one
 * at a time. The listener runs on the thread whose call caused the event (or on the core's own
 * thread after start()); from inside it, calls on the core fail with WRONG_THREAD. A listener that
 * throws makes the call that ran it throw a KestravaException (CALLBACK) with that cause.
 */
public final class Core implements AutoCloseable {
  static {
    String path = System.getProperty("kestrava.jni.library");
    if (path != null) System.load(path); else System.loadLibrary("kestrava_jni");
  }

  /** What the core reports. */
  public interface Listener {
    void onHostCall(HostCall call);
    default void onLog(String line) {}
    /** Every other event of the contract ("scene", "toast", "error", ...) as its JSON line. */
    default void onEvent(String name, String json) {}
  }

  public static final class Options {
    public boolean android = false;
    public String dataDir, videosDir, scenesDir, now;
    public int screenWidth = 720, screenHeight = 1280;
    public boolean realtime = false;
    public double fps = 30;
    public long seed = 1;
    public boolean logEnabled = false;
  }

  // Cores not closed yet: destroyed before the JVM exits, since the library's statics go at exit.
  private static final java.util.Set<Core> live = java.util.concurrent.ConcurrentHashMap.newKeySet();
  static {
    Runtime.getRuntime().addShutdownHook(new Thread(() -> {
      for (Core c : live) {
        try {
          c.close();
        } catch (KestravaException ignored) {
          // the JVM is going; nothing is left to tell
        }
      }
    }, "kestrava exit"));
  }

  private final long handle;  // the JNI side's; kept after close, so calls say the core was destroyed
  private boolean closed;

  public Core(Options options, Listener listener) throws KestravaException {
    if (options == null || listener == null) throw new IllegalArgumentException("options and listener are required");
    handle = create(options.android, options.dataDir, options.videosDir, options.scenesDir, options.screenWidth,
                    options.screenHeight, options.realtime, options.fps, options.seed, options.now, options.logEnabled,
                    listener);
    live.add(this);
  }

  public static native String version();

  /** A host message: operation `op` of the scene object `object`; `arg` may be null. */
  public void message(String object, String op, String arg) throws KestravaException { message(handle, object, op, arg); }
  /** What the host returns from now on for `method`; null for no string. */
  public void answer(String method, String value) throws KestravaException { answer(handle, method, value); }
  public void frames(long count) throws KestravaException { frames(handle, count); }
  /** Any command of the host protocol as JSON; its reply's JSON. An ok:false reply throws REFUSED. */
  public String command(String json) throws KestravaException { return command(handle, json); }
  public void start() throws KestravaException { start(handle); }
  public void stop() throws KestravaException { stop(handle); }
  /** The last frame as premultiplied RGBA, rows top first; size[0], size[1] receive its width and height. */
  public byte[] readFrame(int[] size) throws KestravaException { return readFrame(handle, size); }

  /** Destroys the core; a video being recorded is abandoned, with no file left of it. */
  @Override
  public void close() throws KestravaException {
    synchronized (this) {
      if (closed) return;
      closed = true;
    }
    live.remove(this);
    destroy(handle);
  }

  private static native long create(boolean android, String dataDir, String videosDir, String scenesDir, int width,
                                    int height, boolean realtime, double fps, long seed, String now, boolean logEnabled,
                                    Listener listener) throws KestravaException;
  private static native void destroy(long handle) throws KestravaException;
  private static native void message(long handle, String object, String op, String arg) throws KestravaException;
  private static native void answer(long handle, String method, String value) throws KestravaException;
  private static native void frames(long handle, long count) throws KestravaException;
  private static native String command(long handle, String json) throws KestravaException;
  private static native void start(long handle) throws KestravaException;
  private static native void stop(long handle) throws KestravaException;
  private static native byte[] readFrame(long handle, int[] size) throws KestravaException;
}
