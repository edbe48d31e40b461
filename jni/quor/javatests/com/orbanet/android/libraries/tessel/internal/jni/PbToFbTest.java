package com.orbanet.android.libraries.tessel.internal.jni;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Paths;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import vantra.tessel.AttributedStringOuterClass.AttributedString;
import vantra.tessel.ElementOuterClass.Element;
import vantra.tessel.IdentifierPropertiesOuterClass.IdentifierProperties;
import vantra.tessel.PropertiesOuterClass.Properties;
import vantra.tessel.TextTypeOuterClass.TextType;
import vantra.tessel.TypeOuterClass.Type;

class PbToFbTest {
  private static final int OK = 0;
  private static final int EXTENSION_NOT_FOUND = 6005;
  private static final int PARSE_ERROR = 7001;
  private static final int TEXT_TYPE = 158796380;
  // Element fields by id.
  private static final int ELEMENT_TYPE = 0;
  private static final int ELEMENT_PROPERTIES = 1;
  private static final int ELEMENT_CHILDREN = 2;
  private static final int ELEMENT_KEY = 3;

  /** A slot value that the natives must leave alone. */
  private static final Object UNTOUCHED = new Object();

  @BeforeAll
  static void loadLibrary() {
    System.loadLibrary("quor");
  }

  private static ByteBuffer direct(byte[] bytes) {
    ByteBuffer buffer = ByteBuffer.allocateDirect(bytes.length);
    buffer.put(bytes).flip();
    return buffer;
  }

  private static ByteBuffer direct(Element element) {
    return direct(element.toByteArray());
  }

  private static byte[] bytesOf(ByteBuffer buffer) {
    byte[] bytes = new byte[buffer.remaining()];
    buffer.duplicate().get(bytes);
    return bytes;
  }

  private static Object[] untouchedResult() {
    return new Object[] {UNTOUCHED};
  }

  private static ByteBuffer convertOk(Element element) {
    Object[] result = untouchedResult();
    assertEquals(OK, PbToFb.convert(direct(element), result));
    ByteBuffer output = (ByteBuffer) result[0];
    assertTrue(output.isDirect());
    return output;
  }

  private static Element textElement(String key, String text) {
    TextType textType =
        TextType.newBuilder().setText(AttributedString.newBuilder().setContent(text)).build();
    return Element.newBuilder()
        .setKey(key)
        .setType(Type.newBuilder().setExtension(TextType.textType, textType))
        .build();
  }

  @Test
  void emptyBufferGivesARootElementWithoutFields() {
    Object[] result = untouchedResult();
    assertEquals(OK, PbToFb.convert(ByteBuffer.allocateDirect(0), result));
    // Root offset, vtable, the table, and the unreferenced empty children vector.
    byte[] expected = {
      0x08, 0, 0, 0, 0x04, 0, 0x04, 0, 0x04, 0, 0, 0, 0, 0, 0, 0,
    };
    assertArrayEquals(expected, bytesOf((ByteBuffer) result[0]));
  }

  @Test
  void keyOnlyElementBytes() {
    byte[] expected = {
      0x10, 0, 0, 0, 0x0C, 0, 0x08, 0, 0, 0, 0, 0, 0, 0, 0x04, 0, 0x0C, 0, 0, 0, 0x04, 0, 0, 0,
      0x01, 0, 0, 0, 'k', 0, 0, 0, 0, 0, 0, 0,
    };
    assertArrayEquals(expected, bytesOf(convertOk(Element.newBuilder().setKey("k").build())));
  }

  @Test
  void treeWithKindAndChildrenReadsBack() {
    Element tree =
        Element.newBuilder()
            .setKey("root")
            .setProperties(
                Properties.newBuilder()
                    .setExtension(
                        IdentifierProperties.identifierProperties,
                        IdentifierProperties.newBuilder().setIdentifier("id").build()))
            .addChildElements(textElement("a", "hello"))
            .addChildElements(textElement("b", "world"))
            .build();
    FlatTables output = new FlatTables(convertOk(tree));
    int root = output.root();
    assertEquals("root", output.string(output.follow(output.field(root, ELEMENT_KEY))));
    assertEquals(-1, output.field(root, ELEMENT_TYPE));
    int properties = output.follow(output.field(root, ELEMENT_PROPERTIES));
    assertEquals(1, output.length(output.follow(output.field(properties, 0))));
    int children = output.follow(output.field(root, ELEMENT_CHILDREN));
    assertEquals(2, output.length(children));
    int second = output.tableAt(children, 1);
    assertEquals("b", output.string(output.follow(output.field(second, ELEMENT_KEY))));
    int extension = output.follow(output.field(second, ELEMENT_TYPE));
    assertEquals(TEXT_TYPE, output.intAt(output.field(extension, 0)));
    // The kind is a FlatBuffer of its own: TextType.text.content.
    FlatTables text = new FlatTables(output.bytes(output.follow(output.field(extension, 1))));
    int attributed = text.follow(text.field(text.root(), 0));
    assertEquals("world", text.string(text.follow(text.field(attributed, 0))));
  }

  @Test
  void failuresReturnTheirCodeAndLeaveTheResult() {
    Object[] result = untouchedResult();
    assertEquals(PARSE_ERROR, PbToFb.convert(direct(new byte[] {(byte) 0xFF}), result));
    assertSame(UNTOUCHED, result[0]);
    Element emptyKind = Element.newBuilder().setType(Type.getDefaultInstance()).build();
    assertEquals(EXTENSION_NOT_FOUND, PbToFb.convert(direct(emptyKind), result));
    assertSame(UNTOUCHED, result[0]);
  }

  @Test
  void unusableArgumentsGive7001() {
    Object[] result = untouchedResult();
    ByteBuffer input = direct(Element.newBuilder().setKey("k").build());
    assertEquals(PARSE_ERROR, PbToFb.convert(null, result));
    assertEquals(PARSE_ERROR, PbToFb.convert(ByteBuffer.wrap(new byte[] {0x22, 0}), result));
    assertSame(UNTOUCHED, result[0]);
    assertEquals(PARSE_ERROR, PbToFb.convert(input, null));
    assertEquals(PARSE_ERROR, PbToFb.convert(input, new Object[0]));
    // An array that cannot hold a ByteBuffer gets nothing, and no exception.
    String[] strings = {"s"};
    assertEquals(PARSE_ERROR, PbToFb.convert(input, strings));
    assertEquals("s", strings[0]);
  }

  @Test
  void benchmarkThroughConvertStoresEachBuffer() {
    Element tree = textElement("k", "t");
    byte[] once = bytesOf(convertOk(tree));
    Object[] result = untouchedResult();
    PbToFb.convertNTimesForBenchmark(direct(tree), result, 3, true, false);
    assertNotSame(UNTOUCHED, result[0]);
    assertArrayEquals(once, bytesOf((ByteBuffer) result[0]));

    // Many repetitions in one call keep no local reference each.
    PbToFb.convertNTimesForBenchmark(direct(tree), result, 20_000, true, false);
    assertArrayEquals(once, bytesOf((ByteBuffer) result[0]));
  }

  @Test
  void benchmarkInProcessLeavesTheResult() {
    Object[] result = untouchedResult();
    PbToFb.convertNTimesForBenchmark(direct(textElement("k", "t")), result, 2, false, false);
    PbToFb.convertNTimesForBenchmark(direct(textElement("k", "t")), result, 2, false, true);
    PbToFb.convertNTimesForBenchmark(direct(new byte[] {(byte) 0xFF}), result, 2, false, true);
    PbToFb.convertNTimesForBenchmark(null, result, 2, false, true);
    assertSame(UNTOUCHED, result[0]);
    PbToFb.convertNTimesForBenchmark(direct(textElement("k", "t")), result, 0, true, false);
    PbToFb.convertNTimesForBenchmark(direct(textElement("k", "t")), result, -1, true, false);
    assertSame(UNTOUCHED, result[0]);
  }

  private static long residentBytes() throws IOException {
    for (String line : Files.readAllLines(Paths.get("/proc/self/status"))) {
      if (line.startsWith("VmRSS:")) {
        return Long.parseLong(line.replaceAll("[^0-9]", "")) * 1024;
      }
    }
    throw new IOException("no VmRSS");
  }

  @Test
  void outputsAreReclaimedOnceJavaDropsThem() throws IOException {
    Element.Builder tree = Element.newBuilder();
    for (int i = 0; i < 50; i++) {
      tree.addChildElements(textElement("child" + i, "some text of child " + i));
    }
    ByteBuffer input = direct(tree.build());
    Object[] result = new Object[1];
    for (int i = 0; i < 2_000; i++) {
      assertEquals(OK, PbToFb.convert(input, result));
    }
    int outputSize = ((ByteBuffer) result[0]).capacity();
    System.gc();
    long before = residentBytes();
    final int conversions = 10_000;
    for (int i = 0; i < conversions; i++) {
      assertEquals(OK, PbToFb.convert(input, result));
      if (i % 1_000 == 0) {
        System.gc();
      }
    }
    System.gc();
    long growth = residentBytes() - before;
    // Keeping every output (or its builder) would cost more than 10,000 outputs.
    assertTrue((long) outputSize * conversions > 40L << 20, "tree too small to show a leak");
    assertTrue(growth < 4L << 20, "process grew by " + growth + " bytes");
  }
}
