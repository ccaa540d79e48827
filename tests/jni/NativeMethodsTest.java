package jnitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import com.vexa.sysmgt.arraydesk.dataproc.IRDataProc;
import com.vexa.sysmgt.arraydesk.dataproc.jni.IRRet;
import com.vexa.sysmgt.arraydesk.dataproc.jni.TAddr;
import com.vexa.sysmgt.arraydesk.dataproc.jni.TIntHolder;
import com.vexa.sysmgt.arraydesk.dataproc.jni.TProgress;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.DisplayName;
import org.junit.jupiter.api.Nested;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The native methods as the Java application calls them, against the emulated lab. The
 * system property kelpra.controllers gives the number of IR controllers the lab has.
 */
class NativeMethodsTest {
    private static final String STALE = "stale text";
    // The first hard drive of the first controller: its device id and write cache state.
    private static final Pattern FIRST_HARD_DRIVE =
            Pattern.compile("<HardDrive deviceID =\"(\\d+)\"[^>]*? writeCacheEnable =\"(-?\\d+)\"");

    private final IRDataProc proc = new IRDataProc();

    @AfterEach
    void release() {
        proc.destructDLL();
    }

    private static void assertCode(int expected, IRRet ret, String what) {
        assertNotNull(ret, what + ": no result object");
        assertEquals(expected, ret.iReturnCode, what + " return code");
    }

    private static void assertAllZero(IRRet ret, String what) {
        assertNotNull(ret, what + ": no result object");
        long[] fields = {ret.iReturnCode, ret.iAPIReturnCode, ret.iIOCTLReturnCode, ret.iRetryNumber,
                ret.iunSignedReturnValue, ret.iSignedReturnValue, ret.iIOCStatus, ret.lIOCLogInfo, ret.iSCSIState,
                ret.iSCSIStatus, ret.iSenseDataErrorCode, ret.iSenseKey, ret.iSenseCode, ret.iSenseCodeQualifier};
        for (int i = 0; i < fields.length; ++i)
            assertEquals(0, fields[i], what + " field " + i);
    }

    /** Every method answers -9 with the outputs of an operation that filled nothing. */
    private static void assertNoLibrary(IRDataProc proc) {
        TAddr device = TAddr.device(0, 0, 1);
        TIntHolder count = new TIntHolder();
        count.value = 42;
        assertCode(Lab.NO_LIBRARY, proc.getControllerCount(count), "getControllerCount");
        assertEquals(0, count.value, "count");

        proc.xmlConfigBuffer = STALE;
        assertCode(Lab.NO_LIBRARY, proc.getControllerConfig(null), "getControllerConfig");
        assertEquals("", proc.xmlConfigBuffer, "xmlConfigBuffer");

        TProgress progress = new TProgress();
        progress.type = progress.logicalDrive = progress.status = progress.percent = 9;
        assertCode(Lab.NO_LIBRARY, proc.getProgress(TAddr.adapter(0), progress), "getProgress");
        assertEquals(57, progress.status, "progress status");
        assertEquals(0, progress.type + progress.logicalDrive + progress.percent, "other progress fields");

        proc.devicedriverversion = STALE;
        assertCode(Lab.NO_LIBRARY, proc.getDeviceDriverVersion(TAddr.adapter(0)), "getDeviceDriverVersion");
        assertEquals("", proc.devicedriverversion, "devicedriverversion");

        proc.eventsBuffer = null;
        assertCode(Lab.NO_LIBRARY, proc.getEvents(TAddr.adapter(0)), "getEvents");
        assertEquals("", proc.eventsBuffer, "eventsBuffer");

        RecordingCollection members = new RecordingCollection(2, device);
        assertCode(Lab.NO_LIBRARY, proc.createLogicalDrive(TAddr.adapter(0), 1, members, 100), "createLogicalDrive");
        RecordingCollection overlong = new RecordingCollection(Integer.MAX_VALUE, device);
        assertCode(Lab.NO_LIBRARY, proc.createLogicalDrive(TAddr.adapter(0), 1, overlong, 100),
                "createLogicalDrive of an overlong collection");
        assertCode(Lab.NO_LIBRARY, proc.setPhysicalDeviceState(device, 8), "setPhysicalDeviceState");
        assertCode(Lab.NO_LIBRARY, proc.identifyPhysicalDrive(device, (short) 0), "identifyPhysicalDrive");
        assertCode(Lab.NO_LIBRARY, proc.deleteArray(TAddr.array(0, 0)), "deleteArray");
        assertCode(Lab.NO_LIBRARY, proc.deleteLogicalDrive(TAddr.logicalDrive(0, 0, 0)), "deleteLogicalDrive");
        assertCode(Lab.NO_LIBRARY, proc.initializeLogicalDrive(TAddr.logicalDrive(0, 0, 0)),
                "initializeLogicalDrive");
        assertCode(Lab.NO_LIBRARY, proc.setHardDriveWriteCacheEnable(device, true), "setHardDriveWriteCacheEnable");
        assertCode(Lab.NO_LIBRARY, proc.getHardDriveWriteCacheEnable(device), "getHardDriveWriteCacheEnable");
        assertCode(Lab.NO_LIBRARY, proc.setAttendanceMode(TAddr.adapter(0), true), "setAttendanceMode");
        // Null arguments read as absent objects, never as a crash.
        assertCode(Lab.NO_LIBRARY, proc.getProgress(null, null), "getProgress with nulls");
    }

    @Nested
    @DisplayName("without a library object")
    class WithoutLibrary {
        @Test
        void everyMethodAnswersMinusNineWithTheDefaultOutputs() {
            assertNoLibrary(proc);
        }

        @Test
        void destructDLLAnswersAllFieldsZero() {
            assertAllZero(proc.destructDLL(), "first destructDLL");
            assertAllZero(proc.destructDLL(), "second destructDLL");
        }

        @Test
        void destructDLLReleasesTheObject() {
            assertAllZero(proc.constructDLL(), "constructDLL");
            assertAllZero(proc.destructDLL(), "destructDLL");
            assertNoLibrary(proc);
        }
    }

    @Nested
    @DisplayName("with a library object")
    class WithLibrary {
        @BeforeEach
        void construct() {
            assertAllZero(proc.constructDLL(), "constructDLL");
        }

        @Test
        void countsTheLabsControllers() {
            TIntHolder count = new TIntHolder();
            count.value = -7;
            assertCode(0, proc.getControllerCount(count), "getControllerCount");
            assertEquals(Lab.CONTROLLERS, count.value, "count");
        }

        @Test
        void operationsOnAddressesAnswerMinusTwoBeforeTheConfigurationIsRead() {
            assertCode(Lab.BAD_REQUEST, proc.getProgress(TAddr.adapter(0), new TProgress()), "getProgress");
            assertCode(Lab.BAD_REQUEST, proc.getHardDriveWriteCacheEnable(TAddr.device(0, 0, 0)), "write cache");
        }

        @Test
        void getControllerConfigFillsTheDocumentWhateverItsArgument() {
            for (Object argument : new Object[] {null, Integer.valueOf(7)}) {
                proc.xmlConfigBuffer = STALE;
                assertCode(0, proc.getControllerConfig(argument), "getControllerConfig(" + argument + ")");
                String document = proc.xmlConfigBuffer;
                assertFalse(document.isEmpty() || document.contains(STALE), "a fresh document");
                assertEquals(Lab.CONTROLLERS, Lab.countOf(document, "<Controller "), "controllers in the document");
            }
        }

        @Test
        void aSecondConstructDLLStartsWithoutAConfiguration() {
            assertCode(0, proc.getControllerConfig(null), "getControllerConfig");
            assertAllZero(proc.constructDLL(), "constructDLL over an existing object");
            assertCode(Lab.BAD_REQUEST, proc.getProgress(TAddr.adapter(0), new TProgress()), "getProgress");
            assertCode(0, proc.getControllerConfig(null), "getControllerConfig of the fresh object");
        }

        @Test
        void getProgressOnAnAll255AddressAnswersMinusTwoAndTheDefaults() {
            TProgress progress = new TProgress();
            progress.type = 1;
            progress.logicalDrive = 2;
            progress.status = 3;
            progress.percent = 4;
            assertCode(0, proc.getControllerConfig(null), "getControllerConfig");
            assertCode(Lab.BAD_REQUEST, proc.getProgress(new TAddr(), progress), "getProgress");
            assertEquals(0, progress.type, "type");
            assertEquals(0, progress.logicalDrive, "logicalDrive");
            assertEquals(57, progress.status, "status");
            assertEquals(0, progress.percent, "percent");
        }

        @Test
        void textsWhereNoControllerExistsAreEmptyStrings() {
            assertCode(0, proc.getControllerConfig(null), "getControllerConfig");
            proc.devicedriverversion = STALE;
            assertCode(Lab.BAD_REQUEST, proc.getDeviceDriverVersion(TAddr.adapter(200)), "getDeviceDriverVersion");
            assertEquals("", proc.devicedriverversion, "devicedriverversion");
            proc.eventsBuffer = null;
            assertCode(Lab.BAD_REQUEST, proc.getEvents(TAddr.adapter(200)), "getEvents");
            assertEquals("", proc.eventsBuffer, "eventsBuffer");
        }

        @ParameterizedTest(name = "count {0}")
        @ValueSource(longs = {0, -5, Long.MIN_VALUE})
        void aCollectionCountingZeroOrBelowIsNeverAskedForAnAddress(long count) {
            RecordingCollection members = new RecordingCollection(count, TAddr.device(0, 0, 1));
            assertNotNull(proc.createLogicalDrive(TAddr.adapter(200), 1, members, 100));
            assertEquals(List.of(), members.asked);
        }

        @Test
        void aCollectionIsReadOncePerIndexInOrder() {
            RecordingCollection members = new RecordingCollection(3, TAddr.device(0, 0, 1));
            proc.createLogicalDrive(TAddr.adapter(200), 1, members, 100);
            assertEquals(List.of(0, 1, 2), members.asked);
        }

        @Test
        void aCollectionThatCannotBeReadWholeAnswersMinusTwo() {
            RecordingCollection nulls = new RecordingCollection(2, null);
            assertCode(Lab.BAD_REQUEST, proc.createLogicalDrive(TAddr.adapter(0), 1, nulls, 100), "getAddr null");
            assertEquals(List.of(0), nulls.asked, "stops at the first null");
            RecordingCollection throwing = new RecordingCollection(2, TAddr.device(0, 0, 1)) {
                @Override
                public TAddr getAddr(int index) {
                    super.getAddr(index);
                    throw new IllegalStateException("no such address");
                }
            };
            IRRet ret = proc.createLogicalDrive(TAddr.adapter(0), 1, throwing, 100);
            assertCode(Lab.BAD_REQUEST, ret, "getAddr throws");
            assertEquals(0, ret.iAPIReturnCode, "no creation check was reached");
        }

        // More members than any creation takes: refused with the creation's member-count
        // answer before a single address is asked for.
        @ParameterizedTest(name = "count {0}")
        @ValueSource(longs = {7, Integer.MAX_VALUE, 1L << 40})
        void anOverlongCollectionIsRefusedUnread(long count) {
            assertCode(0, proc.getControllerConfig(null), "getControllerConfig");
            RecordingCollection members = new RecordingCollection(count, TAddr.device(0, 0, 1));
            IRRet ret = proc.createLogicalDrive(TAddr.adapter(0), 11, members, 100);
            assertCode(Lab.BAD_REQUEST, ret, "createLogicalDrive");
            assertEquals(Lab.CREATE_BAD_MEMBER_COUNT, ret.iAPIReturnCode, "iAPIReturnCode");
            assertEquals(List.of(), members.asked);
        }
    }

    @Nested
    @DisplayName("on the lab's controllers")
    class OnTheLab {
        @BeforeEach
        void readTheConfiguration() {
            assumeTrue(Lab.CONTROLLERS > 0, "the lab has controllers");
            assertAllZero(proc.constructDLL(), "constructDLL");
            assertCode(0, proc.getControllerConfig(null), "getControllerConfig");
        }

        @Test
        void theFirstControllerReportsItsDriverVersionAndEvents() {
            proc.devicedriverversion = STALE;
            assertCode(0, proc.getDeviceDriverVersion(TAddr.adapter(0)), "getDeviceDriverVersion");
            assertFalse(proc.devicedriverversion.isEmpty() || STALE.equals(proc.devicedriverversion),
                    "a version text");
            proc.eventsBuffer = null;
            assertCode(0, proc.getEvents(TAddr.adapter(0)), "getEvents");
            assertTrue(proc.eventsBuffer.startsWith("<EventLog "), proc.eventsBuffer);
        }

        @Test
        void aControllersBackgroundOperationReachesEveryProgressField() {
            for (int adapter = 0; adapter < Lab.CONTROLLERS; ++adapter) {
                TProgress progress = new TProgress();
                progress.type = progress.logicalDrive = progress.status = progress.percent = -1;
                assertCode(0, proc.getProgress(TAddr.adapter(adapter), progress), "getProgress " + adapter);
                assertTrue(progress.type >= 0 && progress.logicalDrive >= 0 && progress.status >= 0,
                        "fields written for " + adapter + ": " + progress);
                assertTrue(progress.percent >= 0 && progress.percent <= 100, "a percentage: " + progress);
            }
        }

        @Test
        void aHardDrivesWriteCacheStateTravelsInTheSignedReturnValue() {
            Matcher drive = FIRST_HARD_DRIVE.matcher(proc.xmlConfigBuffer);
            assertTrue(drive.find(), "a hard drive in the document");
            TAddr address = TAddr.device(0, 0, Integer.parseInt(drive.group(1)));
            IRRet ret = proc.getHardDriveWriteCacheEnable(address);
            assertCode(0, ret, "getHardDriveWriteCacheEnable " + address);
            assertEquals(Integer.parseInt(drive.group(2)), ret.iSignedReturnValue, "the drive's state");
        }
    }
}
