package com.vantra.android.libraries.quor;

/** Java face of the Quor transform processor in libquor. */
public final class TransformProcessor {
  private TransformProcessor() {}

  /** Builds a processor from serialized Transform bytes; returns its handle. */
  public static native long jni_newTransformProcessor(byte[] transform);

  /** Runs the program on one input; result[0] gets the output, result[1] the status record. */
  public static native void jni_process(long handle, byte[] input, Object[] result);

  /** Frees a handle from jni_newTransformProcessor; 0 does nothing. */
  public static native void jni_releaseTransformProcessor(long handle);
}
