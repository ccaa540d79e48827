package jnitest;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.vexa.sysmgt.arraydesk.dataproc.IRDataProc;
import com.vexa.sysmgt.arraydesk.dataproc.jni.IRRet;
import com.vexa.sysmgt.arraydesk.dataproc.jni.TAddr;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/**
 * A controller whose firmware fails every RAID action with IOCStatus 0x0007 and the log
 * information 0x80000001 (loginfo-fault.json): the failure reaches Java whole.
 */
class FaultedControllerTest {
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
    void aFailingRaidActionCarriesItsIOCStatusAndUnsignedLogInformation() {
        IRRet ret = proc.setPhysicalDeviceState(TAddr.device(0, 0, 1), 8);
        assertEquals(Lab.FAILED_STATUS, ret.iReturnCode, "setPhysicalDeviceState");
        assertEquals(0x0007, ret.iIOCStatus, "iIOCStatus");
        assertEquals(2147483649L, ret.lIOCLogInfo, "lIOCLogInfo");
        ret = proc.deleteLogicalDrive(TAddr.logicalDrive(0, 0, 0));
        assertEquals(Lab.FAILED_STATUS, ret.iReturnCode, "deleteLogicalDrive");
        assertEquals(2147483649L, ret.lIOCLogInfo, "lIOCLogInfo");
    }
}
