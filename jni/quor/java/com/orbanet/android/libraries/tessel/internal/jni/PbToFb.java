package com.orbanet.android.libraries.tessel.internal.jni;

import java.nio.ByteBuffer;

/** Converts serialized Element trees into FlatBuffers buffers (natives of libquor). */
public final class PbToFb {
  private PbToFb() {}

  /** Converts the direct buffer's bytes; on code 0 result[0] holds the output buffer. */
  public static native int convert(ByteBuffer input, Object[] result);

  /** Repeats the conversion for timing. */
  public static native void convertNTimesForBenchmark(
      ByteBuffer input, Object[] result, int repeatCount, boolean viaConvert,
      boolean reparseEachTime);
}
