package com.vantra.android.libraries.testing;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Paths;

/** The resident size of this process, for tests that check native memory stays flat. */
public final class ResidentMemory {
  private ResidentMemory() {}

  /** VmRSS of /proc/self/status, in bytes. */
  public static long bytes() throws IOException {
    for (String line : Files.readAllLines(Paths.get("/proc/self/status"))) {
      if (line.startsWith("VmRSS:")) {
        return Long.parseLong(line.replaceAll("[^0-9]", "")) * 1024;
      }
    }
    throw new IOException("no VmRSS");
  }
}
