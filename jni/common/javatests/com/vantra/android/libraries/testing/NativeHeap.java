package com.vantra.android.libraries.testing;

/**
 * Bytes of native memory in use by the C allocator of this process (its small and
 * mapped blocks), for tests that check native memory stays flat. The probe library is
 * named by the system property "native.heap.probe".
 */
public final class NativeHeap {
  static {
    System.load(System.getProperty("native.heap.probe"));
  }

  private NativeHeap() {}

  public static native long inUseBytes();
}
