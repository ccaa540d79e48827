package jnitest;

import static jnitest.Checks.*;

import com.vexa.sysmgt.arraydesk.dataproc.IRDataProc;
import com.vexa.sysmgt.arraydesk.dataproc.jni.IRRet;
import com.vexa.sysmgt.arraydesk.dataproc.jni.TAddr;

/**
 * A controller whose firmware fails every RAID action with IOCStatus 0x0007 and the log
 * information 0x80000001 (loginfo-fault.json): the failure reaches Java whole.
 */
public final class FaultedControllerTest {
    public static void main(String[] args) {
        final IRDataProc proc = new IRDataProc();
        checkCode(0, proc.constructDLL(), "constructDLL");
        checkCode(0, proc.getControllerConfig(null), "getControllerConfig");

        run("a failing RAID action carries its IOCStatus and unsigned log information", () -> {
            IRRet ret = proc.setPhysicalDeviceState(TAddr.device(0, 0, 1), 8);
            checkCode(-5, ret, "setPhysicalDeviceState");
            checkEquals(0x0007, ret.iIOCStatus, "iIOCStatus");
            checkEquals(2147483649L, ret.lIOCLogInfo, "lIOCLogInfo");
            ret = proc.deleteLogicalDrive(TAddr.logicalDrive(0, 0, 0));
            checkCode(-5, ret, "deleteLogicalDrive");
            checkEquals(2147483649L, ret.lIOCLogInfo, "lIOCLogInfo");
        });

        proc.destructDLL();
        finish();
    }
}
