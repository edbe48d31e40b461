package com.orbanet.android.libraries.vantra.rendering.javascript.jni;

/** JavaScript contexts hosted by libjsbridge. */
public final class JSContext {
  private JSContext() {}

  /** Creates a global context; returns its handle (0 when none could be made). */
  public static native long create();

  /** Evaluates a script in the context; the result and any exception are dropped. */
  public static native void evaluateScript(long context, String script);

  /** Releases the context behind the handle. */
  public static native void garbageCollect(long context);
}
