import com.vexa.sysmgt.arraydesk.dataproc.IRDataProc;
import com.vexa.sysmgt.arraydesk.dataproc.jni.IRRet;
import com.vexa.sysmgt.arraydesk.dataproc.jni.TAddr;
import com.vexa.sysmgt.arraydesk.dataproc.jni.TIntHolder;

/** Lists the IR controllers: their count, the configuration document and each event log. */
public final class Demo {
    public static void main(String[] args) {
        IRDataProc proc = new IRDataProc();
        IRRet ret = proc.constructDLL();
        if (!ret.isOK()) {
            System.err.println("constructDLL failed: " + ret);
            System.exit(1);
        }
        try {
            TIntHolder count = new TIntHolder();
            ret = proc.getControllerCount(count);
            System.out.println("controllers: " + count.value + " (return code " + ret.iReturnCode + ")");

            ret = proc.getControllerConfig(null);
            System.out.println("configuration (return code " + ret.iReturnCode + "):");
            System.out.println(proc.xmlConfigBuffer);

            for (int adapter = 0; adapter < count.value; ++adapter) {
                TAddr address = TAddr.adapter(adapter);
                ret = proc.getDeviceDriverVersion(address);
                System.out.println("adapter " + adapter + " driver version: " + proc.devicedriverversion
                        + " (return code " + ret.iReturnCode + ")");
                ret = proc.getEvents(address);
                System.out.println("adapter " + adapter + " events (return code " + ret.iReturnCode + "):");
                System.out.println(proc.eventsBuffer);
            }
        } finally {
            proc.destructDLL();
        }
    }
}
