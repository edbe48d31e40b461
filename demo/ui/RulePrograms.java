import com.google.protobuf.ByteString;
import com.vantra.android.libraries.testing.QuorPrograms;
import vantra.quor.QuorFieldType.FieldType;
import vantra.quor.QuorTransform.Transform;
import vantra.quor.QuorType.Type;
import vantra.quor.QuorValue.NAryOpType;
import vantra.quor.QuorValue.NAryOpValue;
import vantra.quor.QuorValue.Step;
import vantra.quor.QuorValue.Value;
import vantra.quor.QuorValue.VariableValue;
import vantra.tessel.AttributedStringOuterClass.AttributedString;
import vantra.tessel.ComponentTypeOuterClass.Struct;
import vantra.tessel.ElementOuterClass.Element;
import vantra.tessel.TextTypeOuterClass.TextType;
import vantra.tessel.vyl.impl.VylInput.UpdateRuleInput;

/**
 * The compiled bodies of the demo's style rules, as the application's style-sheet compiler
 * would emit them, built on the shared program builders. Each program reads one
 * UpdateRuleInput (the element and the model) and writes the rewritten Element.
 */
final class RulePrograms {
  private static final int STRING_TYPE_ID = 1;

  /** The element with {@code patch} merged over it, as protobuf merges messages. */
  static Transform mergeOver(Element patch) {
    return QuorPrograms.withOutput(elementWith(QuorPrograms.constantBytes(patch.toByteString())));
  }

  /**
   * The element with its text replaced by {@code format}, whose $0 becomes the string that the
   * model's Struct holds under {@code key}.
   */
  static Transform textFromModel(String format, String key) {
    Value text =
        Value.newBuilder()
            .setNaryOpValue(
                NAryOpValue.newBuilder()
                    .setNaryOpType(NAryOpType.QUOR_NARY_OP_TYPE_SUBSTITUTE)
                    .addValues(QuorPrograms.constantBytes(ByteString.copyFromUtf8(format)))
                    .addValues(modelString(key)))
            .build();
    Value element =
        QuorPrograms.messageWith(Element.TYPE_FIELD_NUMBER,
            QuorPrograms.messageWith(TextType.TEXT_TYPE_FIELD_NUMBER,
                QuorPrograms.messageWith(TextType.TEXT_FIELD_NUMBER,
                    QuorPrograms.messageWith(AttributedString.CONTENT_FIELD_NUMBER, text))));
    // Substitute turns its arguments into text by the type of each.
    return QuorPrograms.withOutput(elementWith(element)).toBuilder()
        .addTypes(
            Type.newBuilder()
                .setTypeId(STRING_TYPE_ID)
                .setFieldType(FieldType.QUOR_FIELD_TYPE_STRING))
        .build();
  }

  /** The input element with the fields of {@code update} appended after its own. */
  private static Value elementWith(Value update) {
    return QuorPrograms.appendFields(
        QuorPrograms.inputField(UpdateRuleInput.ELEMENT_FIELD_NUMBER), update);
  }

  /** The string value under {@code key} in the model's Struct, typed as a string. */
  private static Value modelString(String key) {
    VariableValue reference =
        QuorPrograms.inputField(UpdateRuleInput.DATA_FIELD_NUMBER).getVariableValue().toBuilder()
            .addSteps(Step.newBuilder().setFieldTag(Struct.STRUCT_MODEL_FIELD_NUMBER))
            .addSteps(Step.newBuilder().setFieldTag(Struct.FIELDS_FIELD_NUMBER))
            .addSteps(
                Step.newBuilder()
                    .setMapKey(QuorPrograms.constantBytes(ByteString.copyFromUtf8(key))))
            .addSteps(
                Step.newBuilder()
                    .setFieldTag(
                        vantra.tessel.ComponentTypeOuterClass.Value.STRING_VALUE_FIELD_NUMBER))
            .build();
    return Value.newBuilder().setTypeId(STRING_TYPE_ID).setVariableValue(reference).build();
  }

  private RulePrograms() {}
}
