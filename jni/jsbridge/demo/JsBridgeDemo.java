import com.orbanet.android.libraries.vantra.rendering.javascript.jni.JSContext;

/**
 * Demo of libjsbridge as the application uses it: load the library, create a JavaScript
 * context, evaluate a few scripts in it and release it. The native returns nothing and drops a
 * script's result and exception, so Java cannot see how a script ended; the demo says what each
 * script does in JavaScript (known from the script itself) and that the call came back.
 */
public final class JsBridgeDemo {
  /** A script and what it does when JavaScriptCore runs it. */
  private static final class Script {
    final String text;
    final String outcome;

    Script(String text, String outcome) {
      this.text = text;
      this.outcome = outcome;
    }
  }

  private static final String RUNS = "runs to its end";
  private static final String THROWS = "throws in JavaScript; the native drops the exception";
  private static final String DOES_NOT_PARSE =
      "does not parse (a SyntaxError in JavaScript); the native drops the exception";

  private static final Script[] SCRIPTS = {
    new Script("var greeting = 'hello, ' + 'world';", RUNS),
    new Script("var squares = [1, 2, 3, 4].map(function (n) { return n * n; });", RUNS),
    new Script("throw new Error('a script that throws');", THROWS),
    new Script("var total = squares.reduce(function (a, b) { return a + b; }, 0);", RUNS),
    new Script("var = ;", DOES_NOT_PARSE),
    new Script("var emoji = '\uD83D\uDE00 and a lone \uD800 surrogate';", RUNS),
  };

  private JsBridgeDemo() {}

  public static void main(String[] args) {
    System.loadLibrary("jsbridge");
    System.out.println("libjsbridge loaded (its load-time warning goes to the Android log and stderr)");
    long context = JSContext.create();
    System.out.printf("JSContext.create() -> handle 0x%x%n", context);
    for (int i = 0; i < SCRIPTS.length; ++i) {
      Script script = SCRIPTS[i];
      System.out.printf("script %d: %s%n", i + 1, script.text);
      JSContext.evaluateScript(context, script.text);
      System.out.printf("  evaluateScript came back (it returns nothing); the script %s%n",
          script.outcome);
    }
    JSContext.garbageCollect(context);
    System.out.println("JSContext.garbageCollect(handle) released the context");
  }
}
