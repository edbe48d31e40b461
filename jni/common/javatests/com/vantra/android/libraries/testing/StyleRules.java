package com.vantra.android.libraries.testing;

import com.google.protobuf.ByteString;
import vantra.quor.QuorTransform.Transform;

/** Style-rule programs over an UpdateRuleInput (field 1 the element, field 2 the model). */
public final class StyleRules {
  private static final int ELEMENT_FIELD = 1;
  private static final int PROPERTIES_FIELD = 2;
  private static final int IDENTIFIER_PROPERTIES_FIELD = 183314536;
  private static final int TAG_NAME_FIELD = 4;

  private StyleRules() {}

  /**
   * Outputs the input element with its tag name replaced: the appended properties field is
   * merged over the element's own by the parser.
   */
  public static Transform setTagName(String tag) {
    return QuorPrograms.withOutput(
        QuorPrograms.appendFields(
            QuorPrograms.inputField(ELEMENT_FIELD),
            QuorPrograms.messageWith(
                PROPERTIES_FIELD,
                QuorPrograms.messageWith(
                    IDENTIFIER_PROPERTIES_FIELD,
                    QuorPrograms.messageWith(
                        TAG_NAME_FIELD, QuorPrograms.constantBytes(ByteString.copyFromUtf8(tag)))))));
  }
}
