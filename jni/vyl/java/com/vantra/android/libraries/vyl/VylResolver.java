package com.vantra.android.libraries.vyl;

/** Java face of the Vyl style-sheet resolver in libvyl. */
public final class VylResolver {
  private VylResolver() {}

  /** Builds a resolver from serialized VYLDocument bytes; returns its handle. */
  public static native long jni_newVylResolver(byte[] document);

  /** Resolves an Element tree; result[0] gets the tree, result[1] the status record. */
  public static native void jni_resolve(long handle, byte[] element, byte[] model, Object[] result);

  /** Frees a handle from jni_newVylResolver; 0 does nothing. */
  public static native void jni_releaseVylResolver(long handle);
}
