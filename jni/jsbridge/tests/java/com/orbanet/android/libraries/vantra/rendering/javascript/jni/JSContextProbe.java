package com.orbanet.android.libraries.vantra.rendering.javascript.jni;

/** Test-only view into a JSContext handle: reads globals that scripts left behind. */
final class JSContextProbe {
  static {
    System.load(System.getProperty("jsbridge.probe"));
  }

  private JSContextProbe() {}

  /** The global's value as a string, or null when it is undefined. */
  static native String readGlobal(long context, String name);
}
