package com.vantra.android.libraries.quor;

import static com.vantra.android.libraries.testing.StatusRecords.assertStatus;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.orbanet.android.libraries.tessel.internal.jni.PbToFb;
import com.vantra.android.libraries.testing.QuorPrograms;
import com.vantra.android.libraries.testing.NativeHeap;
import com.vantra.android.libraries.testing.StyleRules;
import com.vantra.android.libraries.vyl.VylResolver;
import java.io.IOException;
import java.lang.management.BufferPoolMXBean;
import java.lang.management.ManagementFactory;
import java.nio.ByteBuffer;
import java.util.Arrays;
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
 * application does: the native memory in use must stay flat once warmed up.
 */
class LongRunMemoryTest {
  private static final int CALLS = 100_000;
  // Until the JIT has compiled the loop its compiler's memory comes and goes.
  private static final int WARM_UP_CALLS = 30_000;
  private static final int SAMPLE_EVERY = 10_000;
  private static final int SAMPLES_PER_BLOCK = 10;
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

  /** Native memory in use by the C allocator, less what live direct buffers hold. */
  private static long nativeBytesBesideDirectBuffers(BufferPoolMXBean directPool) {
    long direct = directPool.getMemoryUsed();
    return NativeHeap.inUseBytes() - direct;
  }

  /** Least-squares slope, in bytes per call, of the samples from index `first` on. */
  private static double slopePerCall(long[] inUse, int first) {
    int n = inUse.length - first;
    double meanX = 0;
    double meanY = 0;
    for (int k = first; k < inUse.length; k++) {
      meanX += k;
      meanY += inUse[k];
    }
    meanX /= n;
    meanY /= n;
    double covariance = 0;
    double variance = 0;
    for (int k = first; k < inUse.length; k++) {
      covariance += (k - meanX) * (inUse[k] - meanY);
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
      // A native leak grows the native memory in use in proportion to the calls. The
      // direct buffers of finished conversions stay allocated until a collection frees
      // them, so what the direct buffer pool holds is taken off. The JVM's own native
      // memory (its compiler and collector) comes and goes in steps whose timing depends
      // on how busy the machine is. So each block of calls is
      // measured by the median of samples taken through it, and the verdict is the trend
      // of those medians after the first quarter: their least-squares slope, as growth
      // over the 100,000 calls.
      BufferPoolMXBean directPool =
          ManagementFactory.getPlatformMXBeans(BufferPoolMXBean.class).stream()
              .filter(pool -> pool.getName().equals("direct"))
              .findFirst()
              .orElseThrow();
      long[] inUse = new long[CALLS / SAMPLE_EVERY + 1];
      StringBuilder samples = new StringBuilder();
      for (int k = 0; k < inUse.length; k++) {
        long[] block = new long[SAMPLES_PER_BLOCK];
        for (int s = 0; s < SAMPLES_PER_BLOCK; s++) {
          for (int j = 0; j < SAMPLE_EVERY / SAMPLES_PER_BLOCK; j++) {
            callEachOnce(processor, resolver, tree, model, direct);
          }
          block[s] = nativeBytesBesideDirectBuffers(directPool);
        }
        Arrays.sort(block);
        inUse[k] = block[SAMPLES_PER_BLOCK / 2];
        samples.append(String.format(" %d:%.1fMB", k * SAMPLE_EVERY, inUse[k] / 1048576.0));
      }
      double trend = slopePerCall(inUse, inUse.length / 4) * CALLS;
      System.out.printf(
          "native memory in use, trend over the last three quarters: %.2f MB per %d calls of each native;"
              + " samples%s%n",
          trend / 1048576.0, CALLS, samples);
      assertTrue(
          trend < ALLOWED_GROWTH,
          "native memory grows by " + (long) trend + " bytes per " + CALLS + " calls");
    } finally {
      TransformProcessor.jni_releaseTransformProcessor(processor);
      VylResolver.jni_releaseVylResolver(resolver);
    }
  }
}
