package jnitest;

import com.vexa.sysmgt.arraydesk.dataproc.jni.TAddr;
import com.vexa.sysmgt.arraydesk.dataproc.jni.TAddrCollection;
import java.util.ArrayList;
import java.util.List;

/** A collection that answers a count of its choosing and records every getAddr index. */
class RecordingCollection extends TAddrCollection {
    final long count;
    final TAddr answer;
    final List<Integer> asked = new ArrayList<>();

    RecordingCollection(long count, TAddr answer) {
        this.count = count;
        this.answer = answer;
    }

    @Override
    public long getAddrCount() {
        return count;
    }

    @Override
    public TAddr getAddr(int index) {
        asked.add(index);
        return answer;
    }
}
