package com.vantra.android.libraries.testing;

import com.google.protobuf.ByteString;
import com.google.protobuf.CodedOutputStream;
import java.io.IOException;
import vantra.quor.QuorTransform.Transform;
import vantra.quor.QuorValue.ConstantValue;
import vantra.quor.QuorValue.MessageValue;
import vantra.quor.QuorValue.MessageValueField;
import vantra.quor.QuorValue.Step;
import vantra.quor.QuorValue.UpdateValue;
import vantra.quor.QuorValue.Value;
import vantra.quor.QuorValue.VariableValue;
import vantra.quor.QuorVariable.Variable;
import vantra.quor.QuorVariableType.VariableType;

/**
 * Builds small compiled Quor programs of one INPUT and one OUTPUT variable, the way the
 * application's compiler would hand them over.
 */
public final class QuorPrograms {
  private static final int INPUT_ID = 1;
  private static final int OUTPUT_ID = 2;
  private static final int ACCUMULATOR_ID = 3;

  /** A program whose output is computed by {@code output} from variable {@link #input}. */
  public static Transform withOutput(Value output) {
    return Transform.newBuilder()
        .addVariables(
            Variable.newBuilder()
                .setVariableId(INPUT_ID)
                .setVariableType(VariableType.QUOR_VARIABLE_TYPE_INPUT))
        .addVariables(
            Variable.newBuilder()
                .setVariableId(OUTPUT_ID)
                .setVariableType(VariableType.QUOR_VARIABLE_TYPE_OUTPUT)
                .setValue(output))
        .build();
  }

  /** The whole input message. */
  public static Value input() {
    return Value.newBuilder()
        .setVariableValue(VariableValue.newBuilder().setVariableId(INPUT_ID))
        .build();
  }

  /** All fields {@code field} of the input message. */
  public static Value inputField(int field) {
    return Value.newBuilder()
        .setVariableValue(
            VariableValue.newBuilder()
                .setVariableId(INPUT_ID)
                .addSteps(Step.newBuilder().setFieldTag(field)))
        .build();
  }

  /** A constant of one length-delimited field holding {@code bytes}. */
  public static Value constantBytes(ByteString bytes) {
    try {
      ByteString.Output wire = ByteString.newOutput();
      CodedOutputStream output = CodedOutputStream.newInstance(wire);
      output.writeBytes(1, bytes);
      output.flush();
      return Value.newBuilder()
          .setConstantValue(ConstantValue.newBuilder().setValue(wire.toByteString()))
          .build();
    } catch (IOException e) {
      throw new AssertionError(e);
    }
  }

  /** A message of one field {@code tag} computed by {@code value}. */
  public static Value messageWith(int tag, Value value) {
    return Value.newBuilder()
        .setMessageValue(
            MessageValue.newBuilder()
                .addFields(MessageValueField.newBuilder().setTag(tag).setValue(value)))
        .build();
  }

  /** {@code initial} with the fields of {@code update} appended after its own. */
  public static Value appendFields(Value initial, Value update) {
    return Value.newBuilder()
        .setUpdateValue(
            UpdateValue.newBuilder()
                .setScopedVariableId(ACCUMULATOR_ID)
                .setInitialValue(initial)
                .addUpdateValues(update))
        .build();
  }

  private QuorPrograms() {}
}
