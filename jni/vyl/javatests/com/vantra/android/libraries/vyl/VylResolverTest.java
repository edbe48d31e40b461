package com.vantra.android.libraries.vyl;

import static com.vantra.android.libraries.testing.StatusRecords.assertStatus;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.google.protobuf.CodedInputStream;
import com.google.protobuf.ExtensionRegistry;
import com.vantra.android.libraries.testing.QuorPrograms;
import com.vantra.android.libraries.testing.StatusRecords;
import com.vantra.android.libraries.testing.StyleRules;
import java.io.IOException;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import vantra.quor.QuorTransform.Transform;
import vantra.tessel.ComponentTypeOuterClass.Model;
import vantra.tessel.ComponentTypeOuterClass.Struct;
import vantra.tessel.ElementOuterClass.Element;
import vantra.tessel.IdentifierPropertiesOuterClass.IdentifierProperties;
import vantra.tessel.PropertiesOuterClass.Properties;
import vantra.tessel.vyl.ast.VylAst.CSSClassSelector;
import vantra.tessel.vyl.ast.VylAst.CSSDeclaration;
import vantra.tessel.vyl.ast.VylAst.CSSIdSelector;
import vantra.tessel.vyl.ast.VylAst.CSSRule;
import vantra.tessel.vyl.ast.VylAst.CSSSecondarySelector;
import vantra.tessel.vyl.ast.VylAst.CSSSelector;
import vantra.tessel.vyl.ast.VylAst.CSSSimpleSelector;
import vantra.tessel.vyl.ast.VylAst.CSSStyleRule;
import vantra.tessel.vyl.ast.VylAst.CSSTagSelector;
import vantra.tessel.vyl.ast.VylAst.Declaration;
import vantra.tessel.vyl.ast.VylAst.VYLDocument;

class VylResolverTest {
  private static final int RESOLVER_ERROR = 6002;
  private static final int PARSE_ERROR = 7001;
  private static final int ENGINE_ERROR = 8001;
  private static final int ELEMENT_FIELD = 1;
  private static final int MODEL_FIELD = 2;
  private static final int CHILDREN_FIELD = 3;

  private static final ExtensionRegistry REGISTRY = ExtensionRegistry.newInstance();

  private long handle;

  @BeforeAll
  static void loadLibrary() {
    System.loadLibrary("vyl");
    vantra.tessel.IdentifierPropertiesOuterClass.registerAllExtensions(REGISTRY);
    vantra.tessel.ComponentTypeOuterClass.registerAllExtensions(REGISTRY);
  }

  @AfterEach
  void release() {
    VylResolver.jni_releaseVylResolver(handle);
    handle = 0;
  }

  // Rules and documents.

  private static Transform setTagName(String tag) {
    return StyleRules.setTagName(tag);
  }

  private static Transform wrapInParent() {
    return QuorPrograms.withOutput(
        QuorPrograms.messageWith(CHILDREN_FIELD, QuorPrograms.inputField(ELEMENT_FIELD)));
  }

  private static Transform modelAsChild() {
    return QuorPrograms.withOutput(
        QuorPrograms.messageWith(CHILDREN_FIELD, QuorPrograms.inputField(MODEL_FIELD)));
  }

  private static CSSSelector simple(CSSSimpleSelector.Builder selector) {
    return CSSSelector.newBuilder().setSimpleSelector(selector).build();
  }

  private static CSSSelector id(String id) {
    return simple(CSSSimpleSelector.newBuilder().addSecondarySelectors(
        CSSSecondarySelector.newBuilder().setIdSelector(CSSIdSelector.newBuilder().setIdentifier(id))));
  }

  private static CSSSelector tag(String tag) {
    return simple(
        CSSSimpleSelector.newBuilder().setTagSelector(CSSTagSelector.newBuilder().setIdentifier(tag)));
  }

  private static CSSSelector className(String name) {
    return simple(CSSSimpleSelector.newBuilder().addSecondarySelectors(
        CSSSecondarySelector.newBuilder().setClassSelector(
            CSSClassSelector.newBuilder().setIdentifier(name))));
  }

  private static CSSRule rule(CSSSelector selector, Transform transform) {
    return CSSRule.newBuilder()
        .setStyleRule(CSSStyleRule.newBuilder().addSelectors(selector).setTransform(transform))
        .build();
  }

  private static VYLDocument document(CSSRule... rules) {
    VYLDocument.Builder document = VYLDocument.newBuilder();
    for (CSSRule rule : rules) {
      document.addRules(rule);
    }
    return document.build();
  }

  // Trees.

  private static Element element(String id, String tag, String classes, Element... children) {
    Element.Builder element =
        Element.newBuilder()
            .setProperties(
                Properties.newBuilder()
                    .setExtension(
                        IdentifierProperties.identifierProperties,
                        IdentifierProperties.newBuilder()
                            .setIdentifier(id)
                            .setTagName(tag)
                            .setClassNames(classes)
                            .build()));
    for (Element child : children) {
      element.addChildElements(child);
    }
    return element.build();
  }

  private static String tagOf(Element element) {
    return element.getProperties().getExtension(IdentifierProperties.identifierProperties).getTagName();
  }

  private static Element parseTree(Object bytes) {
    try {
      CodedInputStream input = CodedInputStream.newInstance((byte[]) bytes);
      input.setRecursionLimit(10_000);
      return Element.parseFrom(input, REGISTRY);
    } catch (IOException e) {
      throw new AssertionError(e);
    }
  }

  private Object[] resolve(VYLDocument document, byte[] element, byte[] model) {
    handle = VylResolver.jni_newVylResolver(document.toByteArray());
    return resolve(element, model);
  }

  private Object[] resolve(byte[] element, byte[] model) {
    Object[] result = new Object[2];
    VylResolver.jni_resolve(handle, element, model, result);
    return result;
  }

  @Test
  void emptyDocumentReturnsTheTreeUnchanged() {
    Element tree = element("a", "div", "x", element("b", "span", ""));
    Object[] result = resolve(document(), tree.toByteArray(), new byte[0]);
    assertEquals(tree, parseTree(result[0]));
    assertArrayEquals(StatusRecords.OK, (byte[]) result[1]);
  }

  @Test
  void rewritesEveryMatchingNodeParentFirst() {
    VYLDocument document =
        document(
            rule(id("root"), setTagName("main")),
            rule(tag("main"), setTagName("main-styled")),
            rule(className("item"), setTagName("li")));
    Element tree = element("root", "div", "", element("", "", "item"), element("", "", "x item"));
    Object[] result = resolve(document, tree.toByteArray(), new byte[0]);
    assertArrayEquals(StatusRecords.OK, (byte[]) result[1]);
    Element root = parseTree(result[0]);
    // The id rule retagged the root, so the rule of the new tag ran next.
    assertEquals("main-styled", tagOf(root));
    assertEquals("li", tagOf(root.getChildElements(0)));
    assertEquals("li", tagOf(root.getChildElements(1)));
  }

  @Test
  void ruleGetsTheModelAsItsData() {
    Model model =
        Model.newBuilder()
            .setExtension(
                Struct.structModel,
                Struct.newBuilder()
                    .putFields(
                        "k", vantra.tessel.ComponentTypeOuterClass.Value.newBuilder()
                            .setStringValue("v").build())
                    .build())
            .build();
    Object[] result =
        resolve(document(rule(id("a"), modelAsChild())), element("a", "", "").toByteArray(),
            model.toByteArray());
    assertArrayEquals(StatusRecords.OK, (byte[]) result[1]);
    assertEquals(model.toByteString(), parseTree(result[0]).getChildElements(0).toByteString());
  }

  @Test
  void cssDeclarationLeavesOnlyTheRulesBeforeItInForce() {
    CSSRule withDeclaration =
        CSSRule.newBuilder()
            .setStyleRule(
                CSSStyleRule.newBuilder()
                    .addSelectors(id("a"))
                    .addDeclarations(
                        Declaration.newBuilder()
                            .setCssDeclaration(CSSDeclaration.newBuilder().setLValue("color"))))
            .build();
    VYLDocument document =
        document(rule(id("a"), setTagName("first")), withDeclaration,
            rule(id("a"), setTagName("third")));
    Object[] result = resolve(document, element("a", "", "").toByteArray(), new byte[0]);
    assertArrayEquals(StatusRecords.OK, (byte[]) result[1]);
    assertEquals("first", tagOf(parseTree(result[0])));
  }

  @Test
  void failureKeepsTheRewritesMadeBeforeIt() {
    VYLDocument document =
        document(
            rule(id("root"), setTagName("done")),
            rule(className("bad"), Transform.getDefaultInstance()),
            rule(className("late"), setTagName("never")));
    Element tree = element("root", "", "", element("", "", "bad"), element("", "", "late"));
    Object[] result = resolve(document, tree.toByteArray(), new byte[0]);
    StatusRecords.Record record = StatusRecords.decode((byte[]) result[1]);
    assertEquals(ENGINE_ERROR, record.code);
    assertTrue(record.text().startsWith("Inconsistent # of inputs."), record.text());
    Element rewritten = parseTree(result[0]);
    assertEquals("done", tagOf(rewritten));
    assertEquals("", tagOf(rewritten.getChildElements(1)));
  }

  @Test
  void documentThatDoesNotParseReportsOnResolve() {
    handle = VylResolver.jni_newVylResolver(new byte[] {0x12, 0x05, 0x12});
    assertNotEquals(0, handle);
    Element tree = element("a", "", "");
    Object[] result = resolve(tree.toByteArray(), new byte[0]);
    assertStatus(RESOLVER_ERROR, "Resolver document does not parse.", result[1]);
    assertEquals(tree, parseTree(result[0]));
  }

  @Test
  void elementOrModelThatDoesNotParseIsAParseError() {
    handle = VylResolver.jni_newVylResolver(document(rule(tag(""), setTagName("x"))).toByteArray());
    byte[] element = element("a", "", "").toByteArray();
    byte[] truncated = {0x1A, 0x05, 0x22, 0x01};

    Object[] result = resolve(truncated, new byte[0]);
    assertStatus(PARSE_ERROR, "Protobuf parse error", result[1]);
    assertNotEquals("x", tagOf(parseTree(result[0])));

    result = resolve(element, truncated);
    assertStatus(PARSE_ERROR, "Protobuf parse error", result[1]);
    assertArrayEquals(element, (byte[]) result[0]);
  }

  @Test
  void nullInputArraysReadAsEmpty() {
    handle = VylResolver.jni_newVylResolver(null);
    assertNotEquals(0, handle);
    Object[] result = resolve(null, null);
    assertArrayEquals(new byte[0], (byte[]) result[0]);
    assertArrayEquals(StatusRecords.OK, (byte[]) result[1]);
  }

  @Test
  void shortOrMissingResultArraysGetOnlyTheSlotsTheyHave() {
    handle = VylResolver.jni_newVylResolver(new byte[0]);
    byte[] tree = element("a", "", "").toByteArray();
    VylResolver.jni_resolve(handle, tree, new byte[0], null);
    VylResolver.jni_resolve(handle, tree, new byte[0], new Object[0]);
    Object[] one = new Object[1];
    VylResolver.jni_resolve(handle, tree, new byte[0], one);
    assertArrayEquals(tree, (byte[]) one[0]);
    Object[] three = new Object[3];
    VylResolver.jni_resolve(handle, tree, new byte[0], three);
    assertArrayEquals(StatusRecords.OK, (byte[]) three[1]);
    assertNull(three[2]);
    // An array that cannot hold byte arrays gets nothing, and no exception.
    String[] texts = new String[2];
    VylResolver.jni_resolve(handle, tree, new byte[0], texts);
    assertNull(texts[0]);
    assertNull(texts[1]);
  }

  @Test
  void handleZeroAnswersWithAFailureRecord() {
    byte[] tree = element("a", "", "").toByteArray();
    Object[] result = resolve(tree, new byte[0]);
    assertArrayEquals(tree, (byte[]) result[0]);
    assertStatus(RESOLVER_ERROR, "Resolver handle is null.", result[1]);
    VylResolver.jni_releaseVylResolver(0);
  }

  @Test
  void treeThatGrowsWithoutEndStopsAtTheDepthLimit() {
    // Every element without a tag is wrapped in a new parent without a tag, whose
    // child is visited next.
    Object[] result =
        resolve(document(rule(tag(""), wrapInParent())), Element.getDefaultInstance().toByteArray(),
            new byte[0]);
    assertStatus(RESOLVER_ERROR, "Resolver found an element tree nested too deeply.", result[1]);
    int depth = 0;
    for (Element node = parseTree(result[0]); node.getChildElementsCount() > 0;
        node = node.getChildElements(0)) {
      depth++;
    }
    assertEquals(1000, depth);
  }
}
