/* com.kestrava.Core over the C API. Plain C and JNI only, so the same file builds for the desktop
 * JVM and for Android with the NDK (docs/android-ndk.md).
 *
 * Strings cross as UTF-16 (GetStringChars / NewString) and are converted here, never as JNI's
 * modified UTF-8, which writes characters outside the BMP (emoji in a name) as bytes the core would
 * read as invalid UTF-8. */
#include <jni.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "kestrava.h"

/* One per core. It is kept after the core is destroyed (a few dozen bytes), so a Java thread still
 * holding the handle reaches the C API's "was destroyed" instead of freed memory. */
typedef struct Bridge {
  /* Lets on_event find the JNIEnv of whichever thread it is called on. */
  JavaVM* vm;
  kestrava_core* core;
  jobject listener; /* global reference; released at destroy */
  jthrowable pending; /* what the listener threw during the running call */
  /* Guards pending, which the core's own thread may set while a Java thread collects it in finish. */
  pthread_mutex_t pending_mutex;
} Bridge;

/* Holds the JavaVM for threads attached by env_here. A pthread key's destructor runs only for a
   non-null value, so threads that Java attached itself are not detached by it. */
static pthread_key_t attached_key;
static pthread_once_t attached_once = PTHREAD_ONCE_INIT;

/* A thread the core made (kestrava_start) is attached on its first event, detached as it ends. */
static void detach_thread(void* vm) { (*(JavaVM*)vm)->DetachCurrentThread((JavaVM*)vm); }
static void make_attached_key(void) { pthread_key_create(&attached_key, detach_thread); }

/* ---- strings ---------------------------------------------------------------------------------- */

/* UTF-8 (bad bytes as U+FFFD) to a Java string. */
static jstring java_string(JNIEnv* env, const char* text) {
  if (!text) return NULL;
  size_t n = strlen(text);
  /* One unit per byte is enough, since even a four-byte sequence yields only two units. The extra
     unit keeps the size above zero for empty text. */
  jchar* out = malloc((n + 1) * sizeof(jchar));
  if (!out) return NULL;
  size_t k = 0;
  const unsigned char* s = (const unsigned char*)text;
  for (size_t i = 0; i < n;) {
    uint32_t c = s[i];
    /* The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or an
       impossible lead. */
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    int ok = len > 0 && i + len <= n;
    if (ok && len > 1) {
      /* Strips the length marker from the lead byte: the mask is 0x1F for two bytes, 0x0F for
         three and 0x07 for four. */
      c &= 0xFF >> (len + 1);
      for (size_t j = 1; j < len; ++j) {
        if ((s[i + j] & 0xC0) != 0x80) { ok = 0; break; }
        c = c << 6 | (s[i + j] & 0x3F);
      }
      /* Rejects overlong forms, values above 0x10FFFF and encoded surrogates. The bytes C0 80, for
         example, decode to 0, which is below 0x80 and so not valid in two bytes. */
      if (ok && ((len == 2 && c < 0x80) || (len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
                 (c >= 0xD800 && c <= 0xDFFF)))
        ok = 0;
    }
    if (!ok) {
      out[k++] = 0xFFFD;
      /* Skips only the bad byte, so decoding picks up again at the next one and a valid character
         right after it is kept. */
      i += 1;
      continue;
    }
    /* Splits a character outside the BMP into a surrogate pair: U+1F600 less 0x10000 is 0xF600,
       which gives D83D and DE00. */
    if (c >= 0x10000) {
      c -= 0x10000;
      out[k++] = (jchar)(0xD800 + (c >> 10));
      out[k++] = (jchar)(0xDC00 + (c & 0x3FF));
    } else {
      out[k++] = (jchar)c;
    }
    i += len;
  }
  jstring result = (*env)->NewString(env, out, (jsize)k);
  free(out);
  return result;
}

/* A Java string as UTF-8 (lone surrogates as U+FFFD), malloc'ed; NULL for null. *failed is set
 * when memory ran out. */
static char* utf8_of(JNIEnv* env, jstring s, int* failed) {
  /* A null string is not a failure: *failed stays untouched, so callers can tell an omitted
     argument from lack of memory. */
  if (!s) return NULL;
  jsize n = (*env)->GetStringLength(env, s);
  const jchar* u = (*env)->GetStringChars(env, s, NULL);
  /* A single unit needs at most three bytes, and a surrogate pair needs four for its two units, so
     three per unit plus the terminator always fits. */
  char* out = u ? malloc((size_t)n * 3 + 1) : NULL;
  if (!out) {
    if (u) (*env)->ReleaseStringChars(env, s, u);
    *failed = 1;
    return NULL;
  }
  size_t k = 0;
  for (jsize i = 0; i < n; ++i) {
    uint32_t c = u[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
      /* Joins a pair into one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
         extra increment skips the low half. */
      c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out[k++] = (char)c;
    } else if (c < 0x800) {
      out[k++] = (char)(0xC0 | c >> 6);
      out[k++] = (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out[k++] = (char)(0xE0 | c >> 12);
      out[k++] = (char)(0x80 | ((c >> 6) & 0x3F));
      out[k++] = (char)(0x80 | (c & 0x3F));
    } else {
      out[k++] = (char)(0xF0 | c >> 18);
      out[k++] = (char)(0x80 | ((c >> 12) & 0x3F));
      out[k++] = (char)(0x80 | ((c >> 6) & 0x3F));
      out[k++] = (char)(0x80 | (c & 0x3F));
    }
  }
  out[k] = '\0';
  (*env)->ReleaseStringChars(env, s, u);
  return out;
}

/* ---- errors ----------------------------------------------------------------------------------- */

static void throw_status(JNIEnv* env, int status, const char* message, jthrowable cause) {
  jclass type = (*env)->FindClass(env, "com/kestrava/KestravaException");
  /* A failed lookup has already left its own Java exception pending, so returning is enough for
     the caller to see an error. */
  if (!type) return;
  jmethodID make = (*env)->GetMethodID(env, type, "<init>", "(ILjava/lang/String;Ljava/lang/Throwable;)V");
  if (!make) return;
  jstring text = java_string(env, message ? message : "");
  jobject error = (*env)->NewObject(env, type, make, (jint)status, text, cause);
  if (error) (*env)->Throw(env, (jthrowable)error);
}

/* After a C API call: the listener's exception first, then the call's own failure. */
static void finish(JNIEnv* env, Bridge* b, kestrava_status status) {
  jthrowable pending = NULL;
  if (b) {
    /* Taking the exception and clearing the field under one lock means each is reported once, even
       if the core's thread is storing another. */
    pthread_mutex_lock(&b->pending_mutex);
    pending = b->pending;
    b->pending = NULL;
    pthread_mutex_unlock(&b->pending_mutex);
  }
  /* The listener's exception is reported even when the call itself succeeded, and it travels as
     the cause. One thrown on the core's own thread waits here for the next call on this bridge. */
  if (pending) {
    throw_status(env, KESTRAVA_ERROR_CALLBACK, "the listener threw", pending);
    (*env)->DeleteGlobalRef(env, pending);
    return;
  }
  if (status != KESTRAVA_OK) throw_status(env, status, kestrava_last_error(b ? b->core : NULL), NULL);
}

static Bridge* bridge_of(jlong handle) { return (Bridge*)(intptr_t)handle; }
/* A zero handle becomes a NULL core, which the C API answers with an invalid-handle status, so the
   natives need no check of their own. */
static kestrava_core* core_of(jlong handle) { return handle ? bridge_of(handle)->core : NULL; }

/* ---- events ----------------------------------------------------------------------------------- */

static JNIEnv* env_here(JavaVM* vm) {
  JNIEnv* env = NULL;
  /* Threads that came from Java are already attached and take this exit; they must not be
     registered for detaching. */
  if ((*vm)->GetEnv(vm, (void**)&env, JNI_VERSION_1_6) == JNI_OK) return env;
  JavaVMAttachArgs args = {JNI_VERSION_1_6, "kestrava core", NULL};
  /* Attached as a daemon, so a running core thread does not keep the JVM from shutting down. */
  if ((*vm)->AttachCurrentThreadAsDaemon(vm, (void**)&env, &args) != JNI_OK) return NULL;
  pthread_once(&attached_once, make_attached_key);
  /* The stored value is what makes detach_thread run when this thread ends. */
  pthread_setspecific(attached_key, vm);
  return env;
}

/* Builds the Java HostCall for one event. On failure it returns NULL, and on_event then skips the
   listener and handles any pending Java exception like one the listener threw. */
static jobject host_call_object(JNIEnv* env, const kestrava_host_call* c) {
  jclass string_type = (*env)->FindClass(env, "java/lang/String");
  jclass object_type = (*env)->FindClass(env, "java/lang/Object");
  jclass call_type = (*env)->FindClass(env, "com/kestrava/HostCall");
  if (!string_type || !object_type || !call_type) return NULL;
  jmethodID make = (*env)->GetMethodID(env, call_type, "<init>",
                                       "(Ljava/lang/String;Ljava/lang/String;ZZ[Ljava/lang/Object;ZLjava/lang/String;)V");
  jobjectArray args = (*env)->NewObjectArray(env, (jsize)c->arg_count, object_type, NULL);
  if (!make || !args) return NULL;
  for (size_t i = 0; i < c->arg_count; ++i) {
    const kestrava_arg* a = &c->args[i];
    jobject value;
    if (a->kind == KESTRAVA_ARG_TEXTS) {
      jobjectArray texts = (*env)->NewObjectArray(env, (jsize)a->text_count, string_type, NULL);
      if (!texts) return NULL;
      for (size_t j = 0; j < a->text_count; ++j) {
        /* Each string's local reference is dropped once stored, so a long array does not use up
           the local frame. */
        jstring t = java_string(env, a->texts[j]);
        (*env)->SetObjectArrayElement(env, texts, (jsize)j, t);
        (*env)->DeleteLocalRef(env, t);
      }
      value = texts;
    } else {
      /* Covers plain strings and Android objects alike; an object arrives in Java as its
         description text. */
      value = java_string(env, a->text);
    }
    (*env)->SetObjectArrayElement(env, args, (jsize)i, value);
    (*env)->DeleteLocalRef(env, value);
  }
  /* The argument order must match the constructor signature above. Comparing with 0 keeps the
     flags right, since casting an int such as 256 straight to the 8-bit jboolean would give 0. A
     NULL error becomes Java null. */
  return (*env)->NewObject(env, call_type, make, java_string(env, c->method), java_string(env, c->variant),
                           (jboolean)(c->instance != 0), (jboolean)(c->ui_thread != 0), args,
                           (jboolean)(c->delivered != 0), java_string(env, c->error));
}

/* Runs in the middle of a C API call or on the core's own thread, so it must not leave a Java
   exception pending; it stores it in the bridge for finish. */
static void on_event(void* user, const kestrava_event* e) {
  Bridge* b = user;
  JNIEnv* env = env_here(b->vm);
  if (!env || !b->listener) return;
  /* The core's thread does not return to Java between events, so local references would pile up
     without a frame to free them. The room grows with the call: three arguments ask for 38 slots. */
  if ((*env)->PushLocalFrame(env, 32 + (jint)(e->call ? e->call->arg_count * 2 : 0)) != 0) return;
  jclass type = (*env)->GetObjectClass(env, b->listener);
  if (e->kind == KESTRAVA_EVENT_HOST_CALL) {
    /* Looked up on the listener's actual class. If the method is missing, the lookup's own error
       is picked up below. */
    jmethodID m = (*env)->GetMethodID(env, type, "onHostCall", "(Lcom/kestrava/HostCall;)V");
    jobject call = m ? host_call_object(env, e->call) : NULL;
    if (call) (*env)->CallVoidMethod(env, b->listener, m, call);
  } else if (e->kind == KESTRAVA_EVENT_LOG) {
    jmethodID m = (*env)->GetMethodID(env, type, "onLog", "(Ljava/lang/String;)V");
    if (m) (*env)->CallVoidMethod(env, b->listener, m, java_string(env, e->text));
  } else {
    jmethodID m = (*env)->GetMethodID(env, type, "onEvent", "(Ljava/lang/String;Ljava/lang/String;)V");
    if (m) (*env)->CallVoidMethod(env, b->listener, m, java_string(env, e->name), java_string(env, e->json));
  }
  jthrowable thrown = (*env)->ExceptionOccurred(env);
  if (thrown) {
    (*env)->ExceptionClear(env);
    pthread_mutex_lock(&b->pending_mutex);
    /* Only the first exception is kept until finish collects it. It needs a global reference
       because the local frame is about to be popped and finish may run on another thread. */
    if (!b->pending) b->pending = (*env)->NewGlobalRef(env, thrown);
    pthread_mutex_unlock(&b->pending_mutex);
  }
  (*env)->PopLocalFrame(env, NULL);
}

/* ---- com.kestrava.Core's natives -------------------------------------------------------------- */

JNIEXPORT jstring JNICALL Java_com_kestrava_Core_version(JNIEnv* env, jclass type) {
  (void)type;
  return java_string(env, kestrava_version());
}

JNIEXPORT jlong JNICALL Java_com_kestrava_Core_create(JNIEnv* env, jclass type, jboolean android, jstring data_dir,
                                                      jstring videos_dir, jstring scenes_dir, jint width, jint height,
                                                      jboolean realtime, jdouble fps, jlong seed, jstring now,
                                                      jboolean log_enabled, jobject listener) {
  (void)type;
  /* Zeroed memory matters: core and pending start as NULL, and the failure path below reads
     pending. */
  Bridge* b = calloc(1, sizeof(Bridge));
  if (!b) {
    throw_status(env, KESTRAVA_ERROR_FAILED, "out of memory", NULL);
    return 0;
  }
  pthread_mutex_init(&b->pending_mutex, NULL);
  (*env)->GetJavaVM(env, &b->vm);
  /* The listener is used long after this call returns and from other threads, where a local
     reference would not be valid. */
  b->listener = (*env)->NewGlobalRef(env, listener);
  /* One flag serves all four conversions; if any sets it, the core is not created and the strings
     that did convert are still freed. */
  int failed = 0;
  char* data = utf8_of(env, data_dir, &failed);
  char* videos = utf8_of(env, videos_dir, &failed);
  char* scenes = utf8_of(env, scenes_dir, &failed);
  char* when = utf8_of(env, now, &failed);
  kestrava_status status = KESTRAVA_ERROR_FAILED;
  if (!failed) {
    kestrava_options o;
    /* Options with no Java parameter, such as the locale or bit rate, keep the defaults filled in
       here. */
    kestrava_options_init(&o);
    o.platform = android ? KESTRAVA_PLATFORM_ANDROID : KESTRAVA_PLATFORM_DESKTOP;
    o.data_dir = data;
    o.videos_dir = videos;
    o.scenes_dir = scenes;
    o.screen_width = width;
    o.screen_height = height;
    o.realtime = realtime ? 1 : 0;
    o.fps = fps;
    /* The bits are kept as they are, so a negative Java seed is accepted: -1 becomes the largest
       64-bit value. */
    o.seed = (uint64_t)seed;
    o.now = when;
    o.log_enabled = log_enabled ? 1 : 0;
    o.on_event = on_event;
    /* The bridge's listener, JavaVM and mutex are already set by now, since on_event relies on
       them as soon as the core sends an event. */
    o.user = b;
    status = kestrava_create(&o, &b->core);
  }
  free(data);
  free(videos);
  free(scenes);
  free(when);
  if (status != KESTRAVA_OK || failed) {
    /* No core exists after a failure, so the reason is in the calling thread's own slot. */
    const char* why = failed ? "out of memory" : kestrava_last_error(NULL);
    jthrowable pending = b->pending;
    throw_status(env, failed ? KESTRAVA_ERROR_FAILED : (int)status, why, pending);
    if (pending) (*env)->DeleteGlobalRef(env, pending);
    (*env)->DeleteGlobalRef(env, b->listener);
    pthread_mutex_destroy(&b->pending_mutex);
    /* Freeing is possible here because Java has not received the handle, unlike in destroy, where
       the bridge stays allocated. */
    free(b);
    return 0;
  }
  finish(env, b, KESTRAVA_OK);
  return (jlong)(intptr_t)b;
}

JNIEXPORT void JNICALL Java_com_kestrava_Core_destroy(JNIEnv* env, jclass type, jlong handle) {
  (void)type;
  Bridge* b = handle ? bridge_of(handle) : NULL;
  /* A zero handle passes NULL and fails, so b is not null past the check below. A second destroy
     fails there too, and the listener is not released twice. */
  kestrava_status status = kestrava_destroy(b ? b->core : NULL);
  if (status != KESTRAVA_OK) {
    throw_status(env, status, kestrava_last_error(NULL), NULL);
    return;
  }
  /* Released only after the core has gone, so events sent during teardown still reach the
     listener. */
  jobject listener = b->listener;
  b->listener = NULL;
  (*env)->DeleteGlobalRef(env, listener);
  /* Reports what the listener threw during teardown. */
  finish(env, b, KESTRAVA_OK);
}

JNIEXPORT void JNICALL Java_com_kestrava_Core_message(JNIEnv* env, jclass type, jlong handle, jstring object, jstring op,
                                                      jstring arg) {
  (void)type;
  int failed = 0;
  char* o = utf8_of(env, object, &failed);
  char* p = utf8_of(env, op, &failed);
  char* a = utf8_of(env, arg, &failed);
  /* A failed conversion keeps the message from the core; otherwise a lost argument would look like
     NULL, which means no argument. */
  kestrava_status status = failed ? KESTRAVA_ERROR_FAILED : kestrava_message(core_of(handle), o, p, a);
  free(o);
  free(p);
  free(a);
  finish(env, handle ? bridge_of(handle) : NULL, status);
}

JNIEXPORT void JNICALL Java_com_kestrava_Core_answer(JNIEnv* env, jclass type, jlong handle, jstring method, jstring value) {
  (void)type;
  int failed = 0;
  char* m = utf8_of(env, method, &failed);
  char* v = utf8_of(env, value, &failed);
  /* A null value is passed on as NULL, which tells the core that the host method returns no
     string. */
  kestrava_status status = failed ? KESTRAVA_ERROR_FAILED : kestrava_answer(core_of(handle), m, v);
  free(m);
  free(v);
  finish(env, handle ? bridge_of(handle) : NULL, status);
}

JNIEXPORT void JNICALL Java_com_kestrava_Core_frames(JNIEnv* env, jclass type, jlong handle, jlong count) {
  (void)type;
  /* An exception from the listener does not interrupt the frames, because on_event clears it and
     returns normally; it is thrown only after kestrava_frames is done. */
  finish(env, handle ? bridge_of(handle) : NULL, kestrava_frames(core_of(handle), (int64_t)count));
}

JNIEXPORT jstring JNICALL Java_com_kestrava_Core_command(JNIEnv* env, jclass type, jlong handle, jstring json) {
  (void)type;
  int failed = 0;
  char* text = utf8_of(env, json, &failed);
  char* reply = NULL;
  kestrava_status status = failed ? KESTRAVA_ERROR_FAILED : kestrava_command(core_of(handle), text, &reply);
  free(text);
  /* Converted before finish, because finish may leave an exception pending and JNI allows few
     calls after that. */
  jstring result = status == KESTRAVA_OK ? java_string(env, reply) : NULL;
  /* A refused command also fills the reply, so it is freed whatever the status. */
  kestrava_free(reply);
  finish(env, handle ? bridge_of(handle) : NULL, status);
  return result;
}

JNIEXPORT void JNICALL Java_com_kestrava_Core_start(JNIEnv* env, jclass type, jlong handle) {
  (void)type;
  /* From here on events arrive on the core's thread, and what the listener throws there surfaces
     in a later call such as stop. */
  finish(env, handle ? bridge_of(handle) : NULL, kestrava_start(core_of(handle)));
}

JNIEXPORT void JNICALL Java_com_kestrava_Core_stop(JNIEnv* env, jclass type, jlong handle) {
  (void)type;
  finish(env, handle ? bridge_of(handle) : NULL, kestrava_stop(core_of(handle)));
}

JNIEXPORT jbyteArray JNICALL Java_com_kestrava_Core_readFrame(JNIEnv* env, jclass type, jlong handle, jintArray size) {
  (void)type;
  Bridge* b = handle ? bridge_of(handle) : NULL;
  int w = 0, h = 0;
  /* The first read passes no buffer just to learn the size, so "buffer too small" is the expected
     answer and anything else ends the method. */
  kestrava_status status = kestrava_read_frame(core_of(handle), NULL, 0, &w, &h);
  if (status != KESTRAVA_ERROR_BUFFER_TOO_SMALL) {
    finish(env, b, status == KESTRAVA_OK ? KESTRAVA_ERROR_NO_FRAME : status);
    return NULL;
  }
  /* Widened before multiplying, to avoid overflow in int. A 720x1280 frame takes 3,686,400 bytes. */
  size_t bytes = (size_t)w * (size_t)h * 4;
  uint8_t* pixels = malloc(bytes);
  if (!pixels) {
    throw_status(env, KESTRAVA_ERROR_FAILED, "out of memory for the frame", NULL);
    return NULL;
  }
  status = kestrava_read_frame(core_of(handle), pixels, bytes, &w, &h);
  jbyteArray result = NULL;
  /* Java array lengths are 32-bit signed, so a frame beyond that limit cannot be put into one byte
     array. */
  if (status == KESTRAVA_OK && bytes <= (size_t)INT32_MAX) {
    result = (*env)->NewByteArray(env, (jsize)bytes);
    if (result) (*env)->SetByteArrayRegion(env, result, 0, (jsize)bytes, (const jbyte*)pixels);
    /* The size array is optional: null or fewer than two elements means the dimensions are not
       written. */
    if (size && (*env)->GetArrayLength(env, size) >= 2) {
      jint wh[2] = {w, h};
      (*env)->SetIntArrayRegion(env, size, 0, 2, wh);
    }
  }
  free(pixels);
  finish(env, b, status);
  return result;
}
