package com.orbanet.android.libraries.vantra.rendering.javascript.jni;

/** Child-process program of LoadWarningTest: loads libjsbridge and uses it once. */
final class LoadOnce {
  private LoadOnce() {}

  public static void main(String[] args) {
    System.loadLibrary("jsbridge");
    long context = JSContext.create();
    JSContext.evaluateScript(context, "var loaded = true;");
    JSContext.garbageCollect(context);
  }
}
