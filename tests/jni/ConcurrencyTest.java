package jnitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import com.vexa.sysmgt.arraydesk.dataproc.IRDataProc;
import com.vexa.sysmgt.arraydesk.dataproc.jni.IRRet;
import com.vexa.sysmgt.arraydesk.dataproc.jni.TAddr;
import com.vexa.sysmgt.arraydesk.dataproc.jni.TAddrCollection;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;

/**
 * Callers that break the one-thread-at-a-time rule: the virtual machine must survive them and
 * every answer must still be one the library gives. Runs against the lab, whose first
 * controller has a mirror over disks 0 and 1.
 */
class ConcurrencyTest {
    private static final int THREADS = 8;
    private static final int ROUNDS = 25;

    private final IRDataProc proc = new IRDataProc();

    @AfterEach
    void release() {
        proc.destructDLL();
    }

    /** A mirror over the disks of the lab's mirror: refused after the tree is searched. */
    private IRRet createOverTheMirror() {
        TAddrCollection members = new TAddrCollection().add(TAddr.device(0, 0, 0)).add(TAddr.device(0, 0, 1));
        return proc.createLogicalDrive(TAddr.adapter(0), 1, members, 1000);
    }

    // Every thread makes a library object, reads the configuration and asks for a creation, all
    // at once and round after round; each object a thread sees may be replaced by another's
    // constructDLL at any moment.
    @Test
    void eightThreadsConstructingReadingAndCreatingTogether() throws Exception {
        final CyclicBarrier start = new CyclicBarrier(THREADS);
        ExecutorService pool = Executors.newFixedThreadPool(THREADS);
        try {
            List<Future<Void>> done = new ArrayList<>();
            for (int t = 0; t < THREADS; ++t) {
                done.add(pool.submit((Callable<Void>) () -> {
                    start.await();
                    IRDataProc own = new IRDataProc();
                    for (int round = 0; round < ROUNDS; ++round) {
                        assertEquals(0, proc.constructDLL().iReturnCode, "constructDLL");
                        assertEquals(0, own.getControllerConfig(null).iReturnCode, "getControllerConfig");
                        assertEquals(Lab.CONTROLLERS, Lab.countOf(own.xmlConfigBuffer, "<Controller "), "a whole document");
                        IRRet ret = createOverTheMirror();
                        assertEquals(Lab.BAD_REQUEST, ret.iReturnCode, "createLogicalDrive");
                        // A fresh object has no configuration yet; one that has refuses the disks.
                        assertTrue(ret.iAPIReturnCode == 0 || ret.iAPIReturnCode == Lab.CREATE_DEVICE_IN_USE,
                                "iAPIReturnCode " + ret.iAPIReturnCode);
                    }
                    return null;
                }));
            }
            for (Future<Void> each : done)
                each.get();
        } finally {
            pool.shutdownNow();
        }
    }

    // The collection is read before the library work starts: a getAddr that calls a native
    // method itself neither waits on its caller nor leaves it with a released object.
    @Test
    void aCollectionWhoseGetAddrCallsDestructDLL() {
        assertEquals(0, proc.constructDLL().iReturnCode);
        assertEquals(0, proc.getControllerConfig(null).iReturnCode);
        List<IRRet> inside = new ArrayList<>();
        TAddrCollection members = new TAddrCollection() {
            @Override
            public long getAddrCount() {
                return 2;
            }

            @Override
            public TAddr getAddr(int index) {
                inside.add(proc.destructDLL());
                return TAddr.device(0, 0, index);
            }
        };
        IRRet ret = proc.createLogicalDrive(TAddr.adapter(0), 1, members, 1000);
        assertEquals(2, inside.size());
        for (IRRet each : inside)
            assertEquals(0, each.iReturnCode, "destructDLL inside getAddr");
        assertEquals(Lab.NO_LIBRARY, ret.iReturnCode, "the object went before the library work began");

        assertEquals(0, proc.constructDLL().iReturnCode, "a new object afterwards");
        assertEquals(0, proc.getControllerConfig(null).iReturnCode);
        assertEquals(Lab.BAD_REQUEST, createOverTheMirror().iReturnCode);
    }

    @Test
    void aCollectionWhoseGetAddrReadsTheConfiguration() {
        assumeTrue(Lab.CONTROLLERS > 0, "the lab has controllers");
        assertEquals(0, proc.constructDLL().iReturnCode);
        IRDataProc other = new IRDataProc();
        TAddrCollection members = new TAddrCollection() {
            @Override
            public long getAddrCount() {
                return 2;
            }

            @Override
            public TAddr getAddr(int index) {
                assertEquals(0, other.getControllerConfig(null).iReturnCode, "getControllerConfig inside getAddr");
                return TAddr.device(0, 0, index);
            }
        };
        IRRet ret = proc.createLogicalDrive(TAddr.adapter(0), 1, members, 1000);
        assertEquals(Lab.BAD_REQUEST, ret.iReturnCode);
        assertEquals(Lab.CREATE_DEVICE_IN_USE, ret.iAPIReturnCode, "the configuration read inside is the one used");
    }
}
