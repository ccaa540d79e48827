package com.vexa.sysmgt.arraydesk.dataproc.jni;

import java.util.ArrayList;
import java.util.List;

/**
 * An ordered list of addresses, such as the member disks of a new logical drive. The native
 * library reads it through {@link #getAddrCount()} and {@link #getAddr(int)} only.
 */
public class TAddrCollection {
    private final List<TAddr> addresses = new ArrayList<>();

    public TAddrCollection add(TAddr address) {
        addresses.add(address);
        return this;
    }

    public long getAddrCount() {
        return addresses.size();
    }

    public TAddr getAddr(int index) {
        return addresses.get(index);
    }
}
