package com.vantra.android.libraries.quor;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import com.vantra.android.libraries.vyl.VylResolver;
import java.util.Arrays;
import org.junit.jupiter.api.Test;

/**
 * libquor and libvyl each carry the same schemas in their own protobuf runtime;
 * loading both into one JVM must not make either abort, and both must work side by
 * side. The order comes from the system property "load.order" so that CTest runs
 * it both ways.
 */
class LoadBothLibrariesTest {
  private static final byte[] OK_RECORD = {0x08, 0x00, 0x1A, 0x00};

  @Test
  void bothLibrariesLoadIntoOneJvmAndAnswer() {
    String order = System.getProperty("load.order", "quor,vyl");
    for (String lib : order.split(",")) {
      System.loadLibrary(lib);
    }
    assertEquals(2, order.split(",").length);

    // An empty program run on no input: the engine reports the count mismatch.
    long processor = TransformProcessor.jni_newTransformProcessor(new byte[0]);
    assertNotEquals(0, processor);
    Object[] processed = new Object[2];
    TransformProcessor.jni_process(processor, new byte[0], processed);
    TransformProcessor.jni_releaseTransformProcessor(processor);
    byte[] engineErrorCode = {0x08, (byte) 0xC1, 0x3E};  // field 1: 8001
    assertArrayEquals(engineErrorCode, Arrays.copyOf((byte[]) processed[1], 3));

    // An empty style sheet leaves the tree as it was.
    long resolver = VylResolver.jni_newVylResolver(new byte[0]);
    assertNotEquals(0, resolver);
    Object[] resolved = new Object[2];
    byte[] tree = {0x22, 0x01, 'k'};
    VylResolver.jni_resolve(resolver, tree, new byte[0], resolved);
    VylResolver.jni_releaseVylResolver(resolver);
    assertArrayEquals(tree, (byte[]) resolved[0]);
    assertArrayEquals(OK_RECORD, (byte[]) resolved[1]);
  }
}
