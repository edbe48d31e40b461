package com.orbanet.android.libraries.vantra.rendering.javascript.jni;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * Loading libjsbridge sets up its base library, which logs exactly one warning: a fresh JVM
 * loads it, and its Android log and standard error are read back.
 */
class LoadWarningTest {
  private static final String WARNING_TEXT =
      "commandlineflags:943 Ignoring RegisterValidateFunction\\(\\) for flag pointer "
          + "0x[0-9a-f]+: no flag found at that address\n";

  /** One entry of the host Android log file: "priority\ttag\ttext", with \\, \n, \t escaped. */
  private record LogEntry(int priority, String tag, String text) {
    static LogEntry parse(String line) {
      String[] fields = line.split("\t", 3);
      return new LogEntry(Integer.parseInt(fields[0]), unescape(fields[1]), unescape(fields[2]));
    }

    private static String unescape(String text) {
      StringBuilder out = new StringBuilder();
      for (int i = 0; i < text.length(); i++) {
        char c = text.charAt(i);
        if (c == '\\' && i + 1 < text.length()) {
          char next = text.charAt(++i);
          out.append(next == 'n' ? '\n' : next == 't' ? '\t' : next);
        } else {
          out.append(c);
        }
      }
      return out.toString();
    }
  }

  @Test
  void loadLogsExactlyOneWarningToAndroidLogAndStderr(@TempDir Path dir) throws Exception {
    Path logFile = dir.resolve("android.log");
    Path stderrFile = dir.resolve("stderr.txt");
    ProcessBuilder child =
        new ProcessBuilder(
            ProcessHandle.current().info().command().orElseThrow(),
            "-Xcheck:jni",
            "-Djava.library.path=" + System.getProperty("java.library.path"),
            "-cp",
            testClassesDirectory(),
            LoadOnce.class.getName());
    child.environment().put("ANDROID_LOG_FILE", logFile.toString());
    child.redirectError(stderrFile.toFile()).redirectOutput(ProcessBuilder.Redirect.DISCARD);
    assertEquals(0, child.start().waitFor());

    List<LogEntry> entries = new ArrayList<>();
    for (String line : Files.readAllLines(logFile, StandardCharsets.UTF_8)) {
      entries.add(LogEntry.parse(line));
    }
    assertEquals(1, entries.size(), "entries: " + entries);
    LogEntry warning = entries.get(0);
    assertEquals(5, warning.priority());
    assertEquals("native", warning.tag());
    assertTrue(warning.text().matches(WARNING_TEXT), warning.text());

    String stderr = Files.readString(stderrFile, StandardCharsets.UTF_8);
    Matcher copies = Pattern.compile(Pattern.quote("native : " + warning.text())).matcher(stderr);
    int count = 0;
    while (copies.find()) count++;
    assertEquals(1, count, "standard error: " + stderr);
  }

  private static String testClassesDirectory() throws Exception {
    return new File(LoadOnce.class.getProtectionDomain().getCodeSource().getLocation().toURI())
        .getPath();
  }

  @Test
  void logEntryParsingUndoesEscapes() throws IOException {
    LogEntry entry = LogEntry.parse("7\tnative\tline\\none\\ttab\\\\slash");
    assertEquals(new LogEntry(7, "native", "line\none\ttab\\slash"), entry);
  }
}
