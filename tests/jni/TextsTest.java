package jnitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vexa.sysmgt.arraydesk.dataproc.IRDataProc;
import com.vexa.sysmgt.arraydesk.dataproc.jni.TAddr;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/**
 * Driver texts beyond ASCII (texts.json): the first controller's driver reports a version
 * with a character outside the Basic Multilingual Plane, the second one whose last character
 * the driver's 39-byte field cuts after two of its four bytes.
 */
class TextsTest {
    private static final String WHOLE = "1.09 caf\u00e9 \ud83d\udcbe";
    private static final String CUT = "1.09-xxxxxxxxxxxxxxxxxxxxxxxxx??";

    private final IRDataProc proc = new IRDataProc();

    @BeforeEach
    void readTheConfiguration() {
        assertEquals(0, proc.constructDLL().iReturnCode, "constructDLL");
        assertEquals(0, proc.getControllerConfig(null).iReturnCode, "getControllerConfig");
    }

    @AfterEach
    void release() {
        proc.destructDLL();
    }

    @Test
    void aFourByteCharacterReachesJavaWhole() {
        assertEquals(0, proc.getDeviceDriverVersion(TAddr.adapter(0)).iReturnCode);
        assertEquals(WHOLE, proc.devicedriverversion);
    }

    @Test
    void theDocumentCarriesTheSameTextsAndEachStrayByteAsAQuestionMark() {
        String document = proc.xmlConfigBuffer;
        assertTrue(document.contains(" driverVersion =\"" + WHOLE + "\""), document);
        assertTrue(document.contains(" driverVersion =\"" + CUT + "\""), document);
    }
}
