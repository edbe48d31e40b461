package com.vantra.android.libraries.testing;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.google.protobuf.ByteString;
import com.google.protobuf.CodedInputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;

/** Reads the status records that the natives return, checking their exact layout. */
public final class StatusRecords {
  /** The success record: code 0 and an empty message, both written. */
  public static final byte[] OK = {0x08, 0x00, 0x1A, 0x00};

  private static final int CODE_TAG = (1 << 3) | 0;
  private static final int MESSAGE_TAG = (3 << 3) | 2;

  /** A decoded record. */
  public static final class Record {
    public final int code;
    public final ByteString message;

    Record(int code, ByteString message) {
      this.code = code;
      this.message = message;
    }

    public String text() {
      return message.toString(StandardCharsets.UTF_8);
    }
  }

  /** Decodes a record that holds exactly field 1 (varint) and then field 3 (bytes). */
  public static Record decode(byte[] record) {
    try {
      CodedInputStream input = CodedInputStream.newInstance(record);
      assertEquals(CODE_TAG, input.readTag(), "field 1 comes first");
      int code = input.readInt32();
      assertEquals(MESSAGE_TAG, input.readTag(), "field 3 comes second");
      ByteString message = input.readBytes();
      assertTrue(input.isAtEnd(), "nothing follows field 3");
      return new Record(code, message);
    } catch (IOException e) {
      throw new AssertionError("not a status record", e);
    }
  }

  /** Asserts the record's code and text. */
  public static void assertStatus(int code, String text, Object record) {
    Record decoded = decode((byte[]) record);
    assertEquals(code, decoded.code);
    assertEquals(text, decoded.text());
  }

  private StatusRecords() {}
}
