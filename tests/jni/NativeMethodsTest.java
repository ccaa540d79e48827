package jnitest;

import com.vexa.sysmgt.arraydesk.dataproc.IRDataProc;
import com.vexa.sysmgt.arraydesk.dataproc.jni.IRRet;
import com.vexa.sysmgt.arraydesk.dataproc.jni.TAddr;
import com.vexa.sysmgt.arraydesk.dataproc.jni.TAddrCollection;
import com.vexa.sysmgt.arraydesk.dataproc.jni.TIntHolder;
import com.vexa.sysmgt.arraydesk.dataproc.jni.TProgress;
import static jnitest.Checks.*;

import java.util.ArrayList;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * The native methods as the Java application calls them, against the emulated lab. The
 * system property kelpra.controllers gives the number of IR controllers the lab has.
 */
public final class NativeMethodsTest {
    private static final int NO_LIBRARY = -9;
    private static final int BAD_REQUEST = -2;
    private static final String STALE = "stale text";
    // The first hard drive of the first controller: its device id and write cache state.
    private static final Pattern FIRST_HARD_DRIVE =
            Pattern.compile("<HardDrive deviceID =\"(\\d+)\"[^>]*? writeCacheEnable =\"(-?\\d+)\"");

    /** A collection that answers a count of its choosing and records every getAddr index. */
    private static final class RecordingCollection extends TAddrCollection {
        final long count;
        final List<Integer> asked = new ArrayList<>();
        final TAddr answer;
        final boolean throwing;

        RecordingCollection(long count, TAddr answer, boolean throwing) {
            this.count = count;
            this.answer = answer;
            this.throwing = throwing;
        }

        @Override
        public long getAddrCount() {
            return count;
        }

        @Override
        public TAddr getAddr(int index) {
            asked.add(index);
            if (throwing)
                throw new IllegalStateException("no such address");
            return answer;
        }
    }

    private static void checkAllZero(IRRet ret, String what) {
        check(ret != null, what + ": no result object");
        if (ret == null)
            return;
        long[] fields = {ret.iReturnCode, ret.iAPIReturnCode, ret.iIOCTLReturnCode, ret.iRetryNumber,
                ret.iunSignedReturnValue, ret.iSignedReturnValue, ret.iIOCStatus, ret.lIOCLogInfo, ret.iSCSIState,
                ret.iSCSIStatus, ret.iSenseDataErrorCode, ret.iSenseKey, ret.iSenseCode, ret.iSenseCodeQualifier};
        for (int i = 0; i < fields.length; ++i)
            checkEquals(0, fields[i], what + " field " + i);
    }

    private static void withoutLibrary(IRDataProc proc) {
        TAddr device = TAddr.device(0, 0, 1);
        TIntHolder count = new TIntHolder();
        count.value = 42;
        checkCode(NO_LIBRARY, proc.getControllerCount(count), "getControllerCount");
        checkEquals(0, count.value, "count");

        proc.xmlConfigBuffer = STALE;
        checkCode(NO_LIBRARY, proc.getControllerConfig(null), "getControllerConfig");
        checkText("", proc.xmlConfigBuffer, "xmlConfigBuffer");

        TProgress progress = new TProgress();
        progress.type = progress.logicalDrive = progress.status = progress.percent = 9;
        checkCode(NO_LIBRARY, proc.getProgress(TAddr.adapter(0), progress), "getProgress");
        checkEquals(57, progress.status, "progress status");
        checkEquals(0, progress.type + progress.logicalDrive + progress.percent, "other progress fields");

        proc.devicedriverversion = STALE;
        checkCode(NO_LIBRARY, proc.getDeviceDriverVersion(TAddr.adapter(0)), "getDeviceDriverVersion");
        checkText("", proc.devicedriverversion, "devicedriverversion");

        proc.eventsBuffer = null;
        checkCode(NO_LIBRARY, proc.getEvents(TAddr.adapter(0)), "getEvents");
        checkText("", proc.eventsBuffer, "eventsBuffer");

        RecordingCollection members = new RecordingCollection(2, device, false);
        checkCode(NO_LIBRARY, proc.createLogicalDrive(TAddr.adapter(0), 1, members, 100), "createLogicalDrive");
        checkCode(NO_LIBRARY, proc.setPhysicalDeviceState(device, 8), "setPhysicalDeviceState");
        checkCode(NO_LIBRARY, proc.identifyPhysicalDrive(device, (short) 0), "identifyPhysicalDrive");
        checkCode(NO_LIBRARY, proc.deleteArray(TAddr.array(0, 0)), "deleteArray");
        checkCode(NO_LIBRARY, proc.deleteLogicalDrive(TAddr.logicalDrive(0, 0, 0)), "deleteLogicalDrive");
        checkCode(NO_LIBRARY, proc.initializeLogicalDrive(TAddr.logicalDrive(0, 0, 0)), "initializeLogicalDrive");
        checkCode(NO_LIBRARY, proc.setHardDriveWriteCacheEnable(device, true), "setHardDriveWriteCacheEnable");
        checkCode(NO_LIBRARY, proc.getHardDriveWriteCacheEnable(device), "getHardDriveWriteCacheEnable");
        checkCode(NO_LIBRARY, proc.setAttendanceMode(TAddr.adapter(0), true), "setAttendanceMode");
        // Null arguments read as absent objects, never as a crash.
        checkCode(NO_LIBRARY, proc.getProgress(null, null), "getProgress with nulls");
    }

    public static void main(String[] args) {
        final int controllers = Integer.getInteger("kelpra.controllers", 0);
        final IRDataProc proc = new IRDataProc();

        run("methods before constructDLL answer -9 with the default outputs", () -> withoutLibrary(proc));
        run("destructDLL without a library object answers all fields 0", () -> {
            checkAllZero(proc.destructDLL(), "first destructDLL");
            checkAllZero(proc.destructDLL(), "second destructDLL");
        });

        run("constructDLL, then getControllerCount", () -> {
            checkAllZero(proc.constructDLL(), "constructDLL");
            TIntHolder count = new TIntHolder();
            count.value = -7;
            checkCode(0, proc.getControllerCount(count), "getControllerCount");
            checkEquals(controllers, count.value, "count");
        });

        run("operations on addresses fail with -2 before the configuration is read", () -> {
            TProgress progress = new TProgress();
            checkCode(BAD_REQUEST, proc.getProgress(TAddr.adapter(0), progress), "getProgress");
            checkCode(BAD_REQUEST, proc.getHardDriveWriteCacheEnable(TAddr.device(0, 0, 0)), "write cache");
        });

        run("getControllerConfig fills xmlConfigBuffer whatever its argument", () -> {
            proc.xmlConfigBuffer = STALE;
            checkCode(0, proc.getControllerConfig(null), "with null");
            String first = proc.xmlConfigBuffer;
            check(first != null && !first.isEmpty() && !first.contains(STALE), "a fresh document");
            proc.xmlConfigBuffer = STALE;
            checkCode(0, proc.getControllerConfig(Integer.valueOf(7)), "with an object");
            String second = proc.xmlConfigBuffer;
            check(second != null && !second.contains(STALE) && second.length() > 0, "a second fresh document");
            checkEquals(controllers, countOf(first, "<Controller "), "controllers in the first document");
            checkEquals(controllers, countOf(second, "<Controller "), "controllers in the second document");
        });

        run("getProgress on an all-255 address answers -2 and the untouched defaults", () -> {
            TProgress progress = new TProgress();
            progress.type = 1;
            progress.logicalDrive = 2;
            progress.status = 3;
            progress.percent = 4;
            checkCode(BAD_REQUEST, proc.getProgress(new TAddr(), progress), "getProgress");
            checkEquals(0, progress.type, "type");
            checkEquals(0, progress.logicalDrive, "logicalDrive");
            checkEquals(57, progress.status, "status");
            checkEquals(0, progress.percent, "percent");
        });

        run("where no controller exists, texts become empty strings", () -> {
            proc.devicedriverversion = STALE;
            checkCode(BAD_REQUEST, proc.getDeviceDriverVersion(TAddr.adapter(200)), "getDeviceDriverVersion");
            checkText("", proc.devicedriverversion, "devicedriverversion");
            proc.eventsBuffer = null;
            checkCode(BAD_REQUEST, proc.getEvents(TAddr.adapter(200)), "getEvents");
            checkText("", proc.eventsBuffer, "eventsBuffer");
        });

        run("a collection counting 0 or below is never asked for an address", () -> {
            for (long count : new long[] {0, -5, Long.MIN_VALUE}) {
                RecordingCollection members = new RecordingCollection(count, TAddr.device(0, 0, 1), false);
                IRRet ret = proc.createLogicalDrive(TAddr.adapter(200), 1, members, 100);
                check(ret != null, "a result for count " + count);
                checkEquals(0, members.asked.size(), "getAddr calls for count " + count);
            }
        });

        run("a collection is read once per index, in order", () -> {
            RecordingCollection members = new RecordingCollection(3, TAddr.device(0, 0, 1), false);
            proc.createLogicalDrive(TAddr.adapter(200), 1, members, 100);
            checkText("[0, 1, 2]", members.asked.toString(), "indices asked");
        });

        run("a collection that cannot be read whole answers -2 and throws nothing", () -> {
            RecordingCollection nulls = new RecordingCollection(2, null, false);
            checkCode(BAD_REQUEST, proc.createLogicalDrive(TAddr.adapter(0), 1, nulls, 100), "getAddr null");
            checkText("[0]", nulls.asked.toString(), "stops at the first null");
            RecordingCollection throwing = new RecordingCollection(2, TAddr.device(0, 0, 1), true);
            checkCode(BAD_REQUEST, proc.createLogicalDrive(TAddr.adapter(0), 1, throwing, 100), "getAddr throws");
            RecordingCollection huge = new RecordingCollection(1L << 40, TAddr.device(0, 0, 1), false);
            checkCode(BAD_REQUEST, proc.createLogicalDrive(TAddr.adapter(0), 1, huge, 100), "count past int");
            checkEquals(0, huge.asked.size(), "getAddr calls past the int range");
        });

        if (controllers > 0) {
            run("the first controller reports its driver version and events", () -> {
                proc.devicedriverversion = STALE;
                checkCode(0, proc.getDeviceDriverVersion(TAddr.adapter(0)), "getDeviceDriverVersion");
                check(!proc.devicedriverversion.isEmpty() && !STALE.equals(proc.devicedriverversion),
                        "a version text");
                proc.eventsBuffer = null;
                checkCode(0, proc.getEvents(TAddr.adapter(0)), "getEvents");
                check(proc.eventsBuffer != null, "an event text");
            });
            run("a controller's background operation reaches every progress field", () -> {
                for (int adapter = 0; adapter < controllers; ++adapter) {
                    TProgress progress = new TProgress();
                    progress.type = progress.logicalDrive = progress.status = progress.percent = -1;
                    checkCode(0, proc.getProgress(TAddr.adapter(adapter), progress), "getProgress " + adapter);
                    check(progress.type >= 0 && progress.logicalDrive >= 0 && progress.status >= 0,
                            "fields written for " + adapter + ": " + progress);
                    check(progress.percent >= 0 && progress.percent <= 100, "a percentage: " + progress);
                }
            });
            run("a hard drive's write cache state travels in iSignedReturnValue", () -> {
                Matcher drive = FIRST_HARD_DRIVE.matcher(proc.xmlConfigBuffer);
                if (!drive.find()) {
                    check(false, "a hard drive in the document");
                    return;
                }
                TAddr address = TAddr.device(0, 0, Integer.parseInt(drive.group(1)));
                IRRet ret = proc.getHardDriveWriteCacheEnable(address);
                checkCode(0, ret, "getHardDriveWriteCacheEnable " + address);
                checkEquals(Integer.parseInt(drive.group(2)), ret.iSignedReturnValue, "the drive's state");
            });
        }

        run("destructDLL releases the library object", () -> {
            checkAllZero(proc.destructDLL(), "destructDLL");
            withoutLibrary(proc);
            checkAllZero(proc.constructDLL(), "constructDLL again");
            checkAllZero(proc.constructDLL(), "constructDLL over an existing object");
            checkAllZero(proc.destructDLL(), "destructDLL again");
        });

        finish();
    }
}
