package com.vantra.android.libraries.quor;

import static com.vantra.android.libraries.testing.StatusRecords.assertStatus;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import com.google.protobuf.ByteString;
import com.vantra.android.libraries.testing.QuorPrograms;
import com.vantra.android.libraries.testing.StatusRecords;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import vantra.quor.QuorField.Field;
import vantra.quor.QuorTransform.Transform;
import vantra.quor.QuorType.MessageTypeInfo;
import vantra.quor.QuorType.Type;
import vantra.quor.QuorValue.Value;

class TransformProcessorTest {
  private static final int ENGINE_ERROR = 8001;
  private static final String INPUT_COUNT_ERROR =
      "Inconsistent # of inputs. Number of input variables must match number of input messages."
          + " Actual: 0 input variables, 1 input messages. [quor/cc/transform_processor:667]";

  private long handle;

  @BeforeAll
  static void loadLibrary() {
    System.loadLibrary("quor");
  }

  @AfterEach
  void release() {
    TransformProcessor.jni_releaseTransformProcessor(handle);
    handle = 0;
  }

  private Object[] run(Transform program, byte[] input) {
    handle = TransformProcessor.jni_newTransformProcessor(program.toByteArray());
    return process(input);
  }

  private Object[] process(byte[] input) {
    Object[] result = new Object[2];
    TransformProcessor.jni_process(handle, input, result);
    return result;
  }

  @Test
  void successfulRunReturnsTheOutputAndTheOkRecord() {
    byte[] input = {0x0A, 0x03, 'a', 'b', 'c', 0x10, 0x07};
    Object[] result = run(QuorPrograms.withOutput(QuorPrograms.input()), input);
    assertArrayEquals(input, (byte[]) result[0]);
    assertArrayEquals(StatusRecords.OK, (byte[]) result[1]);
  }

  @Test
  void handleRunsAnyNumberOfIndependentCalls() {
    handle =
        TransformProcessor.jni_newTransformProcessor(
            QuorPrograms.withOutput(QuorPrograms.inputField(2)).toByteArray());
    for (int value = 1; value <= 3; value++) {
      byte[] input = {0x12, 0x02, 0x08, (byte) value};
      Object[] result = process(input);
      assertArrayEquals(new byte[] {0x08, (byte) value}, (byte[]) result[0]);
      assertArrayEquals(StatusRecords.OK, (byte[]) result[1]);
    }
  }

  @Test
  void failureFillsBothSlotsWithAMultiByteLengthRecord() {
    Object[] result = run(Transform.getDefaultInstance(), new byte[] {0x08, 0x01});
    assertArrayEquals(new byte[0], (byte[]) result[0]);
    byte[] record = (byte[]) result[1];
    byte[] text = INPUT_COUNT_ERROR.getBytes(StandardCharsets.UTF_8);
    byte[] head = {0x08, (byte) 0xC1, 0x3E, 0x1A, (byte) (0x80 | (text.length & 0x7F)),
        (byte) (text.length >> 7)};
    assertArrayEquals(head, Arrays.copyOf(record, head.length));
    assertArrayEquals(text, Arrays.copyOfRange(record, head.length, record.length));
  }

  @Test
  void emptyInputIsOneEmptyMessage() {
    Object[] result = run(Transform.getDefaultInstance(), new byte[0]);
    assertStatus(ENGINE_ERROR, INPUT_COUNT_ERROR, result[1]);
    result = run(QuorPrograms.withOutput(QuorPrograms.input()), new byte[0]);
    assertArrayEquals(new byte[0], (byte[]) result[0]);
    assertArrayEquals(StatusRecords.OK, (byte[]) result[1]);
  }

  @Test
  void messageBytesOutsideAsciiStandUnchanged() {
    // The error names the output field by its name in the type table.
    String name = "gr\u00f6\u00dfe \u6f22";
    Value output =
        QuorPrograms.messageWith(5, Value.getDefaultInstance()).toBuilder().setTypeId(7).build();
    Type type =
        Type.newBuilder()
            .setTypeId(7)
            .setMessageTypeInfo(
                MessageTypeInfo.newBuilder().addFields(Field.newBuilder().setTag(5).setName(name)))
            .build();
    Transform program = QuorPrograms.withOutput(output).toBuilder().addTypes(type).build();
    Object[] result = run(program, new byte[0]);
    StatusRecords.Record record = StatusRecords.decode((byte[]) result[1]);
    assertEquals(ENGINE_ERROR, record.code);
    ByteString expectedName = ByteString.copyFromUtf8("\t" + name + "\n");
    assertNotEquals(-1, indexOf(record.message, expectedName), record.text());
  }

  @Test
  void transformThatDoesNotParseStillGivesAHandleWhoseRunsFail() {
    handle = TransformProcessor.jni_newTransformProcessor(new byte[] {0x0A, 0x05, 0x08});
    assertNotEquals(0, handle);
    Object[] result = process(new byte[0]);
    assertEquals(ENGINE_ERROR, StatusRecords.decode((byte[]) result[1]).code);
  }

  @Test
  void nullArraysReadAsEmpty() {
    handle = TransformProcessor.jni_newTransformProcessor(null);
    assertNotEquals(0, handle);
    Object[] result = process(null);
    assertStatus(ENGINE_ERROR, INPUT_COUNT_ERROR, result[1]);
  }

  @Test
  void shortOrMissingResultArraysGetOnlyTheSlotsTheyHave() {
    handle =
        TransformProcessor.jni_newTransformProcessor(
            QuorPrograms.withOutput(QuorPrograms.input()).toByteArray());
    byte[] input = {0x08, 0x01};
    TransformProcessor.jni_process(handle, input, null);
    TransformProcessor.jni_process(handle, input, new Object[0]);
    Object[] one = new Object[1];
    TransformProcessor.jni_process(handle, input, one);
    assertArrayEquals(input, (byte[]) one[0]);
    Object[] three = new Object[3];
    TransformProcessor.jni_process(handle, input, three);
    assertArrayEquals(StatusRecords.OK, (byte[]) three[1]);
    assertNull(three[2]);
    // An array that cannot hold byte arrays gets nothing, and no exception.
    String[] texts = new String[2];
    TransformProcessor.jni_process(handle, input, texts);
    assertNull(texts[0]);
    assertNull(texts[1]);
  }

  @Test
  void handleZeroAnswersWithAFailureRecord() {
    Object[] result = process(new byte[] {0x08, 0x01});
    assertArrayEquals(new byte[0], (byte[]) result[0]);
    assertStatus(ENGINE_ERROR, "TransformProcessor handle is null.", result[1]);
    TransformProcessor.jni_releaseTransformProcessor(0);
  }

  private static int indexOf(ByteString haystack, ByteString needle) {
    for (int i = 0; i + needle.size() <= haystack.size(); i++) {
      if (haystack.substring(i, i + needle.size()).equals(needle)) {
        return i;
      }
    }
    return -1;
  }
}
