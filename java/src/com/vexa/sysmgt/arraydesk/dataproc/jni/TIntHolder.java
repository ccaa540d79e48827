package com.vexa.sysmgt.arraydesk.dataproc.jni;

/** An int that a native method writes, such as the controller count. */
public class TIntHolder {
    public int value;
}
