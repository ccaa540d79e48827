package com.vexa.sysmgt.arraydesk.dataproc;

import com.vexa.sysmgt.arraydesk.dataproc.jni.IRRet;
import com.vexa.sysmgt.arraydesk.dataproc.jni.TAddr;
import com.vexa.sysmgt.arraydesk.dataproc.jni.TAddrCollection;
import com.vexa.sysmgt.arraydesk.dataproc.jni.TIntHolder;
import com.vexa.sysmgt.arraydesk.dataproc.jni.TProgress;

/**
 * The IR controllers of this machine, reached through the native library kelpra.
 *
 * <p>Call {@link #constructDLL()} once before anything else and {@link #destructDLL()} when
 * done; until then every other method answers return code -9. Operations on an address need
 * a configuration read by {@link #getControllerConfig(Object)} first (they answer -2 until
 * then), and the configuration must be read again after a change. Calls are meant to come
 * from one thread at a time; calls from several threads are carried out one after another.
 * A second {@link #constructDLL()} starts a fresh library object without a configuration.
 */
public class IRDataProc {
    static {
        System.loadLibrary("kelpra");
    }

    /** The configuration document of the last {@link #getControllerConfig(Object)}. */
    public String xmlConfigBuffer = "";
    /** The driver version text of the last {@link #getDeviceDriverVersion(TAddr)}. */
    public String devicedriverversion = "";
    /** The event log text of the last {@link #getEvents(TAddr)}. */
    public String eventsBuffer = "";

    public native IRRet constructDLL();

    public native IRRet destructDLL();

    /** Writes the number of controllers into {@code count.value}. */
    public native IRRet getControllerCount(TIntHolder count);

    /** Reads the whole configuration into {@link #xmlConfigBuffer}; the argument is not read. */
    public native IRRet getControllerConfig(Object unused);

    public native IRRet getProgress(TAddr adapter, TProgress progress);

    public native IRRet getDeviceDriverVersion(TAddr adapter);

    public native IRRet setPhysicalDeviceState(TAddr device, int state);

    /** {@code level} is the RAID level code (0, 1, 11); {@code sizeMB} the size in megabytes. */
    public native IRRet createLogicalDrive(TAddr adapter, int level, TAddrCollection devices, int sizeMB);

    public native IRRet identifyPhysicalDrive(TAddr address, short mode);

    public native IRRet deleteArray(TAddr array);

    public native IRRet deleteLogicalDrive(TAddr logicalDrive);

    public native IRRet initializeLogicalDrive(TAddr logicalDrive);

    public native IRRet setHardDriveWriteCacheEnable(TAddr hardDrive, boolean enable);

    /** The drive's write cache state travels in the result's {@code iSignedReturnValue}. */
    public native IRRet getHardDriveWriteCacheEnable(TAddr hardDrive);

    public native IRRet setAttendanceMode(TAddr adapter, boolean unattended);

    /** Reads the adapter's event log into {@link #eventsBuffer}. */
    public native IRRet getEvents(TAddr adapter);
}
