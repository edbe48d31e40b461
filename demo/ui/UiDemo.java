import com.google.protobuf.ByteString;
import com.google.protobuf.CodedInputStream;
import com.google.protobuf.ExtensionRegistry;
import com.google.protobuf.MessageOrBuilder;
import com.google.protobuf.TextFormat;
import com.orbanet.android.libraries.tessel.internal.jni.PbToFb;
import com.vantra.android.libraries.vyl.VylResolver;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import vantra.quor.QuorTransform.Transform;
import vantra.tessel.AttributedStringOuterClass.AttributedString;
import vantra.tessel.AttributedStringOuterClass.LineBreakMode;
import vantra.tessel.ComponentTypeOuterClass.Model;
import vantra.tessel.ComponentTypeOuterClass.Struct;
import vantra.tessel.ContainerTypeOuterClass;
import vantra.tessel.ContainerTypeOuterClass.ContainerType;
import vantra.tessel.ElementOuterClass.Element;
import vantra.tessel.IdentifierPropertiesOuterClass;
import vantra.tessel.IdentifierPropertiesOuterClass.IdentifierProperties;
import vantra.tessel.ImageOuterClass.Image;
import vantra.tessel.ImageOuterClass.ImageSource;
import vantra.tessel.ImageTypeOuterClass;
import vantra.tessel.ImageTypeOuterClass.ImageType;
import vantra.tessel.PropertiesOuterClass.Properties;
import vantra.tessel.StylePropertiesOuterClass;
import vantra.tessel.StylePropertiesOuterClass.StyleProperties;
import vantra.tessel.TextTypeOuterClass;
import vantra.tessel.TextTypeOuterClass.TextType;
import vantra.tessel.TypeOuterClass.Type;
import vantra.tessel.vyl.ast.VylAst.CSSClassSelector;
import vantra.tessel.vyl.ast.VylAst.CSSIdSelector;
import vantra.tessel.vyl.ast.VylAst.CSSRule;
import vantra.tessel.vyl.ast.VylAst.CSSSecondarySelector;
import vantra.tessel.vyl.ast.VylAst.CSSSelector;
import vantra.tessel.vyl.ast.VylAst.CSSSimpleSelector;
import vantra.tessel.vyl.ast.VylAst.CSSStyleRule;
import vantra.tessel.vyl.ast.VylAst.CSSTagSelector;
import vantra.tessel.vyl.ast.VylAst.VYLDocument;

/**
 * Styles a small UI tree the way the application does: the tree, its model and a style sheet
 * are built as protobuf messages, resolved by libvyl and converted by libquor into the
 * FlatBuffers tree that the renderer reads. The one argument is the program that prints a
 * FlatBuffers tree.
 */
public final class UiDemo {
  private static final ExtensionRegistry REGISTRY = ExtensionRegistry.newInstance();
  private static final String GREETING = "Welcome back, $0!";

  public static void main(String[] args) throws Exception {
    System.loadLibrary("vyl");
    System.loadLibrary("quor");
    TextTypeOuterClass.registerAllExtensions(REGISTRY);
    ImageTypeOuterClass.registerAllExtensions(REGISTRY);
    ContainerTypeOuterClass.registerAllExtensions(REGISTRY);
    IdentifierPropertiesOuterClass.registerAllExtensions(REGISTRY);
    StylePropertiesOuterClass.registerAllExtensions(REGISTRY);

    Element tree = card();
    Model model = model("user", "Ada");
    byte[] styled = showResolve(tree, model);
    showConvert(styled, args[0]);
    showFailures(tree, model);
  }

  /** Resolves the card against the demo's style sheet; returns the rewritten tree. */
  private static byte[] showResolve(Element tree, Model model) throws IOException {
    VYLDocument sheet =
        sheet(
            rule("#title", RulePrograms.textFromModel(GREETING, "user")),
            rule("text", RulePrograms.mergeOver(oneLineText())),
            rule(".muted", RulePrograms.mergeOver(style(faded()))),
            rule(".rounded", RulePrograms.mergeOver(style(roundedBorder()))));
    System.out.println("== libvyl: resolve a card of " + (tree.getChildElementsCount() + 1)
        + " elements against " + sheet.getRulesCount() + " rules (#title, text, .muted, .rounded)");
    System.out.println("model: " + oneLine(model));
    Object[] resolved = resolve(sheet, tree, model);
    System.out.println("status record " + hex((byte[]) resolved[1]) + ": "
        + describeStatus((byte[]) resolved[1]));
    System.out.println("rewritten elements:");
    printElement(parseElement((byte[]) resolved[0]), "  ");
    return (byte[]) resolved[0];
  }

  /** Converts the resolved tree and prints the FlatBuffers tree through {@code printer}. */
  private static void showConvert(byte[] tree, String printer) throws Exception {
    System.out.println("== libquor: convert the resolved tree to FlatBuffers");
    Object[] converted = new Object[1];
    int code = PbToFb.convert(directBuffer(tree), converted);
    System.out.println("PbToFb.convert: code " + code);
    if (code == 0) {
      printFlatBuffersTree(printer, (ByteBuffer) converted[0]);
    }
  }

  /** A rule that fails part way through a resolve, and input the converter rejects. */
  private static void showFailures(Element tree, Model model) throws IOException {
    System.out.println("== failure: the card is faded, then the #title rule asks for $1 of one"
        + " argument");
    VYLDocument broken =
        sheet(
            rule("div", RulePrograms.mergeOver(style(faded()))),
            rule("#title", RulePrograms.textFromModel("Welcome back, $1!", "user")));
    Object[] resolved = resolve(broken, tree, model);
    System.out.println("status record: " + describeStatus((byte[]) resolved[1]));
    // The walk stops at the failure; the rewrites made before it stay in the tree.
    Element kept = parseElement((byte[]) resolved[0]);
    System.out.println("result[0] keeps the card's rewrite: properties "
        + oneLine(propertiesBesideIdentifiers(kept)));
    System.out.println("and the title as it was: type "
        + oneLine(kept.getChildElements(0).getType()));
    Object[] untouched = {"(untouched)"};
    int code = PbToFb.convert(directBuffer(new byte[] {0x1A, 0x05, 0x22}), untouched);
    System.out.println("PbToFb.convert of 3 bytes that are no Element: code " + code
        + ", result[0] " + untouched[0]);
  }

  // The UI tree and its model.

  private static Element card() {
    return element("card", "div", "card", containerKind())
        .setKey("home/card")
        .addChildElements(
            element("title", "text", "headline", textKind("Hello")))
        .addChildElements(
            element("subtitle", "text", "muted", textKind("Your photos from last week")))
        .addChildElements(
            element("avatar", "image", "rounded", imageKind("https://example.com/ada.png", 96)))
        .build();
  }

  private static Element.Builder element(String id, String tag, String classes, Type kind) {
    IdentifierProperties identifiers =
        IdentifierProperties.newBuilder()
            .setIdentifier(id)
            .setTagName(tag)
            .setClassNames(classes)
            .build();
    return Element.newBuilder()
        .setType(kind)
        .setProperties(
            Properties.newBuilder()
                .setExtension(IdentifierProperties.identifierProperties, identifiers));
  }

  private static Type containerKind() {
    return Type.newBuilder()
        .setExtension(ContainerType.containerType, ContainerType.getDefaultInstance())
        .build();
  }

  private static Type textKind(String content) {
    TextType text =
        TextType.newBuilder().setText(AttributedString.newBuilder().setContent(content)).build();
    return Type.newBuilder().setExtension(TextType.textType, text).build();
  }

  private static Type imageKind(String url, int size) {
    ImageType image =
        ImageType.newBuilder()
            .setImage(
                Image.newBuilder()
                    .addSources(
                        ImageSource.newBuilder().setUrl(url).setWidth(size).setHeight(size)))
            .build();
    return Type.newBuilder().setExtension(ImageType.imageType, image).build();
  }

  private static Model model(String key, String value) {
    Struct data =
        Struct.newBuilder()
            .putFields(key,
                vantra.tessel.ComponentTypeOuterClass.Value.newBuilder()
                    .setStringValue(value)
                    .build())
            .build();
    return Model.newBuilder().setExtension(Struct.structModel, data).build();
  }

  // Patches that the rules merge over the elements they match.

  private static Element oneLineText() {
    TextType text =
        TextType.newBuilder()
            .setMaxLines(1)
            .setText(
                AttributedString.newBuilder()
                    .setLineBreakMode(LineBreakMode.LINE_BREAK_MODE_BY_TRUNCATING_TAIL))
            .build();
    return Element.newBuilder()
        .setType(Type.newBuilder().setExtension(TextType.textType, text))
        .build();
  }

  private static StyleProperties faded() {
    return StyleProperties.newBuilder().setOpacity(0.6f).build();
  }

  private static StyleProperties roundedBorder() {
    return StyleProperties.newBuilder()
        .setBorderRadius(48)
        .setBorderWidth(2)
        .setBorderColor(0xFFFFFFFF)
        .build();
  }

  private static Element style(StyleProperties style) {
    return Element.newBuilder()
        .setProperties(Properties.newBuilder().setExtension(StyleProperties.styleProperties, style))
        .build();
  }

  // The style sheet.

  /** A selector of one component: "#id", ".class" or a tag name. */
  private static CSSSelector selector(String text) {
    CSSSimpleSelector.Builder simple = CSSSimpleSelector.newBuilder();
    String name = text.substring(1);
    if (text.startsWith("#")) {
      simple.addSecondarySelectors(
          CSSSecondarySelector.newBuilder()
              .setIdSelector(CSSIdSelector.newBuilder().setIdentifier(name)));
    } else if (text.startsWith(".")) {
      simple.addSecondarySelectors(
          CSSSecondarySelector.newBuilder()
              .setClassSelector(CSSClassSelector.newBuilder().setIdentifier(name)));
    } else {
      simple.setTagSelector(CSSTagSelector.newBuilder().setIdentifier(text));
    }
    return CSSSelector.newBuilder().setSimpleSelector(simple).build();
  }

  private static CSSRule rule(String selector, Transform body) {
    return CSSRule.newBuilder()
        .setStyleRule(CSSStyleRule.newBuilder().addSelectors(selector(selector)).setTransform(body))
        .build();
  }

  private static VYLDocument sheet(CSSRule... rules) {
    return VYLDocument.newBuilder().addAllRules(Arrays.asList(rules)).build();
  }

  // Calls into the libraries.

  /** Resolves {@code tree}: result[0] the rewritten tree, result[1] the status record. */
  private static Object[] resolve(VYLDocument sheet, Element tree, Model model) {
    long handle = VylResolver.jni_newVylResolver(sheet.toByteArray());
    try {
      Object[] result = new Object[2];
      VylResolver.jni_resolve(handle, tree.toByteArray(), model.toByteArray(), result);
      return result;
    } finally {
      VylResolver.jni_releaseVylResolver(handle);
    }
  }

  /** The converter reads the whole capacity of a direct buffer. */
  private static ByteBuffer directBuffer(byte[] bytes) {
    ByteBuffer buffer = ByteBuffer.allocateDirect(bytes.length);
    buffer.put(bytes).flip();
    return buffer;
  }

  /** Hands the buffer's bytes to the printing program and lets it write to our output. */
  private static void printFlatBuffersTree(String printer, ByteBuffer tree)
      throws IOException, InterruptedException {
    byte[] bytes = new byte[tree.remaining()];
    tree.duplicate().get(bytes);
    System.out.flush();
    Process process =
        new ProcessBuilder(printer)
            .redirectOutput(ProcessBuilder.Redirect.INHERIT)
            .redirectError(ProcessBuilder.Redirect.INHERIT)
            .start();
    try (OutputStream input = process.getOutputStream()) {
      input.write(bytes);
    }
    int exit = process.waitFor();
    if (exit != 0) {
      throw new IllegalStateException(printer + " exited with " + exit);
    }
  }

  // Reading what came back.

  private static Element parseElement(byte[] bytes) throws IOException {
    return Element.parseFrom(bytes, REGISTRY);
  }

  /** A status record: field 1 the code, field 3 the message. */
  private static String describeStatus(byte[] record) throws IOException {
    CodedInputStream input = CodedInputStream.newInstance(record);
    int code = 0;
    ByteString message = ByteString.EMPTY;
    for (int tag = input.readTag(); tag != 0; tag = input.readTag()) {
      switch (tag >>> 3) {
        case 1:
          code = input.readInt32();
          break;
        case 3:
          message = input.readBytes();
          break;
        default:
          input.skipField(tag);
      }
    }
    return "code " + code + ", message \"" + message.toString(StandardCharsets.UTF_8) + "\"";
  }

  /** One line per element: its identifiers, then its kind and other property groups. */
  private static void printElement(Element element, String indent) {
    IdentifierProperties identifiers =
        element.getProperties().getExtension(IdentifierProperties.identifierProperties);
    System.out.println(indent + "#" + identifiers.getIdentifier() + " <"
        + identifiers.getTagName() + "> ." + identifiers.getClassNames().replace(" ", " .")
        + (element.hasKey() ? "  key \"" + element.getKey() + "\"" : ""));
    System.out.println(indent + "  type " + oneLine(element.getType()));
    Properties others = propertiesBesideIdentifiers(element);
    if (!others.getAllFields().isEmpty()) {
      System.out.println(indent + "  properties " + oneLine(others));
    }
    for (Element child : element.getChildElementsList()) {
      printElement(child, indent + "  ");
    }
  }

  private static Properties propertiesBesideIdentifiers(Element element) {
    return element.getProperties().toBuilder()
        .clearExtension(IdentifierProperties.identifierProperties)
        .build();
  }

  /** Text format on one line, extensions named by their message alone. */
  private static String oneLine(MessageOrBuilder message) {
    return TextFormat.printer()
        .shortDebugString(message)
        .replaceAll("\\[vantra\\.tessel\\.(\\w+)\\.\\w+\\]", "[$1]");
  }

  private static String hex(byte[] bytes) {
    StringBuilder text = new StringBuilder();
    for (byte b : bytes) {
      text.append(text.length() == 0 ? "" : " ").append(String.format("%02X", b));
    }
    return text.toString();
  }

  private UiDemo() {}
}
