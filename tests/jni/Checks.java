package jnitest;

import com.vexa.sysmgt.arraydesk.dataproc.jni.IRRet;

/** A tiny assertion helper: named cases, failures listed, a closing count and exit code. */
public final class Checks {
    private Checks() {}

    private static int passed;
    private static int failed;
    private static String current = "";

    public static void check(boolean condition, String what) {
        if (condition)
            return;
        ++failed;
        System.out.println("FAIL " + current + ": " + what);
    }

    public static void checkEquals(long expected, long actual, String what) {
        check(expected == actual, what + ": expected " + expected + ", got " + actual);
    }

    public static void checkText(String expected, String actual, String what) {
        check(expected.equals(actual), what + ": expected \"" + expected + "\", got "
                + (actual == null ? "null" : "\"" + actual + "\""));
    }

    public static void checkCode(int expected, IRRet ret, String what) {
        check(ret != null, what + ": no result object");
        if (ret != null)
            checkEquals(expected, ret.iReturnCode, what + " return code");
    }

    public static int countOf(String text, String part) {
        int count = 0;
        for (int at = text.indexOf(part); at >= 0; at = text.indexOf(part, at + 1))
            ++count;
        return count;
    }

    public interface Case {
        void run();
    }

    public static void run(String name, Case body) {
        current = name;
        int failuresBefore = failed;
        try {
            body.run();
        } catch (Throwable t) {
            ++failed;
            System.out.println("FAIL " + name + ": threw " + t);
        }
        if (failed == failuresBefore) {
            ++passed;
            System.out.println("ok   " + name);
        }
    }

    /** Prints "N passed, N failed" and ends the program, with 1 when a case failed. */
    public static void finish() {
        System.out.println(passed + " passed, " + failed + " failed");
        System.exit(failed == 0 ? 0 : 1);
    }
}
