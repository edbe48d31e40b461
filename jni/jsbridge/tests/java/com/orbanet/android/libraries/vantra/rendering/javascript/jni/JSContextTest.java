package com.orbanet.android.libraries.vantra.rendering.javascript.jni;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** JSContext natives on a real JVM, with JavaScriptCore behind them. */
class JSContextTest {
  private static final long MEGABYTE = 1024 * 1024;

  private long context;

  @BeforeAll
  static void loadLibrary() {
    System.loadLibrary("jsbridge");
  }

  @BeforeEach
  void createContext() {
    context = JSContext.create();
    assertNotEquals(0, context);
  }

  @AfterEach
  void releaseContext() {
    JSContext.garbageCollect(context);
  }

  @Test
  void scriptsShareTheContextsGlobalState() {
    JSContext.evaluateScript(context, "var answer = 6 * 7;");
    JSContext.evaluateScript(context, "var doubled = answer * 2;");
    assertEquals("84", JSContextProbe.readGlobal(context, "doubled"));
  }

  @Test
  void throwingScriptLeavesContextUsable() {
    JSContext.evaluateScript(context, "var before = 'set'; throw new Error('boom'); var after = 1;");
    JSContext.evaluateScript(context, "var later = before + '!';");
    assertEquals("set!", JSContextProbe.readGlobal(context, "later"));
    assertNull(JSContextProbe.readGlobal(context, "after"));
  }

  @Test
  void syntaxErrorReturnsNormally() {
    JSContext.evaluateScript(context, "var broken = 1; var = ;");
    JSContext.evaluateScript(context, "var fine = 'yes';");
    // Nothing of a script that does not parse runs.
    assertNull(JSContextProbe.readGlobal(context, "broken"));
    assertEquals("yes", JSContextProbe.readGlobal(context, "fine"));
  }

  @Test
  void emptyScriptEvaluatesNothing() {
    JSContext.evaluateScript(context, "");
    JSContext.evaluateScript(context, "var after = 'ran';");
    assertEquals("ran", JSContextProbe.readGlobal(context, "after"));
  }

  @ParameterizedTest
  @ValueSource(
      strings = {
        "plain ascii",
        "\uD83D\uDE00 outside the BMP \uD834\uDD1E",
        "lone high \uD800 here",
        "lone low \uDC00 here",
        "reversed \uDE00\uD83D pair",
        "\uDBFF",
        "\u00e9\u4e2d\uFFFF"
      })
  void utf16UnitsArriveUnchanged(String text) {
    JSContext.evaluateScript(context, "var text = '" + text + "'; var units = text.length;");
    assertArrayEquals(text.toCharArray(), JSContextProbe.readGlobal(context, "text").toCharArray());
    assertEquals(Integer.toString(text.length()), JSContextProbe.readGlobal(context, "units"));
  }

  @Test
  void nullScriptAndZeroHandleAreIgnored() {
    JSContext.evaluateScript(context, null);
    JSContext.evaluateScript(0, "var x = 1;");
    JSContext.garbageCollect(0);
    JSContext.evaluateScript(context, "var still = 'usable';");
    assertEquals("usable", JSContextProbe.readGlobal(context, "still"));
  }

  @Test
  void createReleaseCyclesKeepMemoryBounded() throws Exception {
    runCreateReleaseCycles(100);
    long before = residentBytes();
    runCreateReleaseCycles(1000);
    assertGrowthSettlesBelow(before, 64 * MEGABYTE);
  }

  @Test
  void manyScriptsInOneContextLeaveNothingBehind() throws Exception {
    // A long script, so that a copy left behind per call would add up quickly:
    // 5000 calls would hold 160 MB of its UTF-16 units. What the engine keeps
    // for the context is freed with the context, shortly after its release.
    String script = "var counter = (typeof counter === 'number' ? counter : 0) + 1; // "
        + "\u00e9".repeat(16 * 1024);
    runScriptInFreshContext(script, 500);
    long before = residentBytes();
    runScriptInFreshContext(script, 5000);
    assertGrowthSettlesBelow(before, 32 * MEGABYTE);
  }

  private static void runCreateReleaseCycles(int count) {
    for (int i = 0; i < count; i++) {
      long cycle = JSContext.create();
      JSContext.evaluateScript(cycle, "var list = [1, 2, 3].map(x => x * 2);");
      JSContext.garbageCollect(cycle);
    }
  }

  private static void runScriptInFreshContext(String script, int count) {
    long fresh = JSContext.create();
    for (int i = 0; i < count; i++) {
      JSContext.evaluateScript(fresh, script);
    }
    assertEquals(Integer.toString(count), JSContextProbe.readGlobal(fresh, "counter"));
    JSContext.garbageCollect(fresh);
  }

  /** The engine frees a released context's memory asynchronously: wait for it a little. */
  private static void assertGrowthSettlesBelow(long before, long limit) throws Exception {
    long growth = residentBytes() - before;
    for (int waited = 0; growth >= limit && waited < 5000; waited += 100) {
      Thread.sleep(100);
      growth = residentBytes() - before;
    }
    assertTrue(growth < limit, "resident memory grew by " + growth / MEGABYTE + " MB");
  }

  private static long residentBytes() throws IOException {
    for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
      if (line.startsWith("VmRSS:")) {
        return Long.parseLong(line.replaceAll("[^0-9]", "")) * 1024;
      }
    }
    throw new IOException("no VmRSS in /proc/self/status");
  }
}
