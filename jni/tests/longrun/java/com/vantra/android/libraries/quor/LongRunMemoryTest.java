package com.vantra.android.libraries.quor;

import static com.vantra.android.libraries.testing.StatusRecords.assertStatus;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.orbanet.android.libraries.tessel.internal.jni.PbToFb;
import com.vantra.android.libraries.testing.QuorPrograms;
import com.vantra.android.libraries.testing.ResidentMemory;
import com.vantra.android.libraries.testing.StyleRules;
import com.vantra.android.libraries.vyl.VylResolver;
import java.io.IOException;
import java.nio.ByteBuffer;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import vantra.quor.QuorTransform.Transform;
import vantra.tessel.AttributedStringOuterClass.AttributedString;
import vantra.tessel.ComponentTypeOuterClass.Model;
import vantra.tessel.ElementOuterClass.Element;
import vantra.tessel.IdentifierPropertiesOuterClass.IdentifierProperties;
import vantra.tessel.PropertiesOuterClass.Properties;
import vantra.tessel.TextTypeOuterClass.TextType;
import vantra.tessel.TypeOuterClass.Type;
import vantra.tessel.vyl.ast.VylAst.CSSRule;
import vantra.tessel.vyl.ast.VylAst.CSSSelector;
import vantra.tessel.vyl.ast.VylAst.CSSSimpleSelector;
import vantra.tessel.vyl.ast.VylAst.CSSStyleRule;
import vantra.tessel.vyl.ast.VylAst.CSSTagSelector;
import vantra.tessel.vyl.ast.VylAst.VYLDocument;

/**
 * One JVM making 100,000 process, resolve and convert calls, the way a long-lived
 * application does: the process's resident size must stay flat once warmed up.
 */
class LongRunMemoryTest {
  private static final int CALLS = 100_000;
  // Until the JIT has compiled the loop its compiler's memory comes and goes.
  private static final int WARM_UP_CALLS = 30_000;
  private static final int SAMPLE_EVERY = 10_000;
  // Any per-call leak of a buffer, a message or a builder grows the process by far more
  // than this over 100,000 calls; allocator slack stays well below it.
  private static final long ALLOWED_GROWTH = 8L << 20;
  private static final int OK = 0;

  @BeforeAll
  static void loadLibraries() {
    System.loadLibrary("quor");
    System.loadLibrary("vyl");
  }

  /** A tree of text elements whose children the style sheet renames. */
  private static Element tree() {
    Element.Builder root = Element.newBuilder().setKey("root");
    for (int i = 0; i < 20; i++) {
      TextType text =
          TextType.newBuilder()
              .setText(AttributedString.newBuilder().setContent("text of child " + i))
              .build();
      root.addChildElements(
          Element.newBuilder()
              .setKey("child" + i)
              .setType(Type.newBuilder().setExtension(TextType.textType, text))
              .setProperties(
                  Properties.newBuilder()
                      .setExtension(
                          IdentifierProperties.identifierProperties,
                          IdentifierProperties.newBuilder().setTagName("label").build())));
    }
    return root.build();
  }

  /** Renames every "label" element to "title". */
  private static VYLDocument styleSheet() {
    Transform rename = StyleRules.setTagName("title");
    CSSSelector label =
        CSSSelector.newBuilder()
            .setSimpleSelector(
                CSSSimpleSelector.newBuilder()
                    .setTagSelector(CSSTagSelector.newBuilder().setIdentifier("label")))
            .build();
    return VYLDocument.newBuilder()
        .addRules(
            CSSRule.newBuilder()
                .setStyleRule(CSSStyleRule.newBuilder().addSelectors(label).setTransform(rename)))
        .build();
  }

  /** Least-squares slope, in bytes per call, of the samples from index `first` on. */
  private static double slopePerCall(long[] resident, int first) {
    int n = resident.length - first;
    double meanX = 0;
    double meanY = 0;
    for (int k = first; k < resident.length; k++) {
      meanX += k;
      meanY += resident[k];
    }
    meanX /= n;
    meanY /= n;
    double covariance = 0;
    double variance = 0;
    for (int k = first; k < resident.length; k++) {
      covariance += (k - meanX) * (resident[k] - meanY);
      variance += (k - meanX) * (k - meanX);
    }
    return covariance / variance / SAMPLE_EVERY;
  }

  /** Runs process, resolve and convert once each, checking each succeeded. */
  private static void callEachOnce(
      long processor, long resolver, byte[] tree, byte[] model, ByteBuffer direct) {
    Object[] result = new Object[2];
    TransformProcessor.jni_process(processor, tree, result);
    assertStatus(OK, "", result[1]);
    VylResolver.jni_resolve(resolver, tree, model, result);
    assertStatus(OK, "", result[1]);
    assertEquals(OK, PbToFb.convert(direct, result));
  }

  @Test
  void memoryStaysFlatOver100000CallsOfEachNative() throws IOException {
    byte[] tree = tree().toByteArray();
    byte[] model = Model.getDefaultInstance().toByteArray();
    ByteBuffer direct = ByteBuffer.allocateDirect(tree.length);
    direct.put(tree).flip();
    long processor =
        TransformProcessor.jni_newTransformProcessor(
            QuorPrograms.withOutput(QuorPrograms.input()).toByteArray());
    long resolver = VylResolver.jni_newVylResolver(styleSheet().toByteArray());
    try {
      for (int i = 0; i < WARM_UP_CALLS; i++) {
        callEachOnce(processor, resolver, tree, model, direct);
      }
      // Every sample follows a full collection and one block of calls. A native leak
      // grows the process in proportion to the calls; the JVM's own memory (its
      // compiler, code cache and thread stacks) comes in steps whose timing depends on
      // how busy the machine is. So the measure is the trend of the samples after the
      // first quarter: their least-squares slope, as growth over the 100,000 calls.
      long[] resident = new long[CALLS / SAMPLE_EVERY + 1];
      StringBuilder samples = new StringBuilder();
      for (int k = 0; k < resident.length; k++) {
        for (int j = 0; j < SAMPLE_EVERY; j++) {
          callEachOnce(processor, resolver, tree, model, direct);
        }
        System.gc();
        resident[k] = ResidentMemory.bytes();
        samples.append(String.format(" %d:%.1fMB", k * SAMPLE_EVERY, resident[k] / 1048576.0));
      }
      double trend = slopePerCall(resident, resident.length / 4) * CALLS;
      System.out.printf(
          "resident trend over the last three quarters: %.2f MB per %d calls of each native;"
              + " samples%s%n",
          trend / 1048576.0, CALLS, samples);
      assertTrue(
          trend < ALLOWED_GROWTH,
          "process grows by " + (long) trend + " bytes per " + CALLS + " calls");
    } finally {
      TransformProcessor.jni_releaseTransformProcessor(processor);
      VylResolver.jni_releaseVylResolver(resolver);
    }
  }
}
