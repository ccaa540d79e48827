package com.vexa.sysmgt.arraydesk.dataproc.jni;

/**
 * The address of one configuration object: adapter, array, logical drive, channel and device
 * ids. {@link #NONE} (255) means "no such id"; only exactly 255 does.
 */
public class TAddr {
    public static final int NONE = 255;

    public int adapter = NONE;
    public int array = NONE;
    public int logicalDrive = NONE;
    public int channel = NONE;
    public int device = NONE;

    public TAddr() {}

    public TAddr(int adapter, int array, int logicalDrive, int channel, int device) {
        this.adapter = adapter;
        this.array = array;
        this.logicalDrive = logicalDrive;
        this.channel = channel;
        this.device = device;
    }

    public static TAddr adapter(int adapter) {
        return new TAddr(adapter, NONE, NONE, NONE, NONE);
    }

    public static TAddr channel(int adapter, int channel) {
        return new TAddr(adapter, NONE, NONE, channel, NONE);
    }

    public static TAddr device(int adapter, int channel, int device) {
        return new TAddr(adapter, NONE, NONE, channel, device);
    }

    public static TAddr array(int adapter, int array) {
        return new TAddr(adapter, array, NONE, NONE, NONE);
    }

    public static TAddr logicalDrive(int adapter, int array, int logicalDrive) {
        return new TAddr(adapter, array, logicalDrive, NONE, NONE);
    }

    @Override
    public String toString() {
        return "(" + adapter + ", " + array + ", " + logicalDrive + ", " + channel + ", " + device + ")";
    }
}
