package com.vantra.android.libraries.quor;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.api.Test;

/**
 * libquor and libvyl each carry the same schemas in their own protobuf runtime;
 * loading both into one JVM must not make either abort. The order comes from the
 * system property "load.order" so that CTest runs it both ways.
 */
class LoadBothLibrariesTest {
  @Test
  void bothLibrariesLoadIntoOneJvm() {
    String order = System.getProperty("load.order", "quor,vyl");
    for (String lib : order.split(",")) {
      System.loadLibrary(lib);
    }
    assertEquals(2, order.split(",").length);
  }
}
