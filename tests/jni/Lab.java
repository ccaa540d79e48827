package jnitest;

/** What the tests know of the library's answers and of the lab they run against. */
final class Lab {
    private Lab() {}

    /** The number of IR controllers of the lab (system property kelpra.controllers). */
    static final int CONTROLLERS = Integer.getInteger("kelpra.controllers", 0);

    static final int NO_LIBRARY = -9;
    static final int BAD_REQUEST = -2;
    static final int FAILED_STATUS = -5;
    /** API codes of a refused creation. */
    static final int CREATE_BAD_MEMBER_COUNT = 3;
    static final int CREATE_DEVICE_IN_USE = 6;

    static int countOf(String text, String part) {
        int count = 0;
        for (int at = text.indexOf(part); at >= 0; at = text.indexOf(part, at + 1))
            ++count;
        return count;
    }
}
