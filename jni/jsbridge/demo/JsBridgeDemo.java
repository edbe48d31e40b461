import com.orbanet.android.libraries.vantra.rendering.javascript.jni.JSContext;

/**
 * Demo of libjsbridge as the application uses it: load the library, create a JavaScript
 * context, evaluate a few scripts in it and release it. Results and exceptions of scripts are
 * dropped by design, so the demo reports that each call returned.
 */
public final class JsBridgeDemo {
  private static final String[] SCRIPTS = {
    "var greeting = 'hello, ' + 'world';",
    "var squares = [1, 2, 3, 4].map(function (n) { return n * n; });",
    "throw new Error('a script that throws');",
    "var total = squares.reduce(function (a, b) { return a + b; }, 0);",
    "var = ;",
    "var emoji = '\uD83D\uDE00 and a lone \uD800 surrogate';",
  };

  private JsBridgeDemo() {}

  public static void main(String[] args) {
    System.loadLibrary("jsbridge");
    System.out.println("libjsbridge loaded (its load-time warning goes to the Android log and stderr)");
    long context = JSContext.create();
    System.out.printf("JSContext.create() -> handle 0x%x%n", context);
    for (String script : SCRIPTS) {
      JSContext.evaluateScript(context, script);
      System.out.println("evaluateScript returned: " + script);
    }
    JSContext.garbageCollect(context);
    System.out.println("JSContext.garbageCollect(handle) released the context");
  }
}
