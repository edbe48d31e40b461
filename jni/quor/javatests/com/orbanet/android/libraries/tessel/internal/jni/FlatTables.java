package com.orbanet.android.libraries.tessel.internal.jni;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;

/** Just enough of a FlatBuffers reader to look into the converter's output from Java. */
final class FlatTables {
  private final ByteBuffer buffer;

  FlatTables(ByteBuffer buffer) {
    this.buffer = buffer.duplicate().order(ByteOrder.LITTLE_ENDIAN);
  }

  /** Position of the root table. */
  int root() {
    return buffer.getInt(0);
  }

  /** Position of field `id` of the table at `table`, or -1 when it is absent. */
  int field(int table, int id) {
    int vtable = table - buffer.getInt(table);
    int slot = 4 + 2 * id;
    if (slot >= buffer.getShort(vtable)) {
      return -1;
    }
    int offset = buffer.getShort(vtable + slot);
    return offset == 0 ? -1 : table + offset;
  }

  int intAt(int position) {
    return buffer.getInt(position);
  }

  /** The table, vector or string an offset field at `position` refers to. */
  int follow(int position) {
    return position + buffer.getInt(position);
  }

  /** Length of the vector or string at `vector`. */
  int length(int vector) {
    return buffer.getInt(vector);
  }

  /** Element `index` of a vector of tables. */
  int tableAt(int vector, int index) {
    return follow(vector + 4 + 4 * index);
  }

  String string(int position) {
    int length = length(position);
    byte[] bytes = new byte[length];
    ByteBuffer copy = buffer.duplicate();
    copy.position(position + 4);
    copy.get(bytes);
    return new String(bytes, java.nio.charset.StandardCharsets.UTF_8);
  }

  /** The bytes of a [ubyte] vector, as a buffer of their own (a nested FlatBuffer). */
  ByteBuffer bytes(int vector) {
    ByteBuffer copy = buffer.duplicate();
    copy.position(vector + 4).limit(vector + 4 + length(vector));
    return copy.slice();
  }
}
