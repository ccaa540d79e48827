package com.vexa.sysmgt.arraydesk.dataproc.jni;

/** The state of a controller's background operation, as getProgress reports it. */
public class TProgress {
    public int type;
    public int logicalDrive;
    public int status;
    public int percent;

    @Override
    public String toString() {
        return "TProgress{type=" + type + ", logicalDrive=" + logicalDrive + ", status=" + status + ", percent="
                + percent + "}";
    }
}
