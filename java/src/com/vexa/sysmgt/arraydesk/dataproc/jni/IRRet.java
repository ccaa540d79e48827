package com.vexa.sysmgt.arraydesk.dataproc.jni;

/**
 * The result of one native method: the library's return code with the driver, MPI and SCSI
 * status of the command that decided the outcome. The native library creates it and writes
 * every field but {@code iSenseCodeQualifier}, which keeps the value the constructor gives it.
 */
public class IRRet {
    public int iReturnCode;
    public int iAPIReturnCode;
    public int iIOCTLReturnCode;
    public int iRetryNumber;
    /** An unsigned 32-bit value, carried in the bits of an int. */
    public int iunSignedReturnValue;
    public int iSignedReturnValue;
    public int iIOCStatus;
    /** The unsigned 32-bit IOCLogInfo, zero-extended: never negative. */
    public long lIOCLogInfo;
    public int iSCSIState;
    public int iSCSIStatus;
    public int iSenseDataErrorCode;
    public int iSenseKey;
    public int iSenseCode;
    public int iSenseCodeQualifier;

    public IRRet() {
        // The library reports no qualifier; 0 says "none" as it does for every other field.
        iSenseCodeQualifier = 0;
    }

    public boolean isOK() {
        return iReturnCode == 0;
    }

    @Override
    public String toString() {
        return "IRRet{returnCode=" + iReturnCode + ", api=" + iAPIReturnCode + ", ioctl=" + iIOCTLReturnCode
                + ", retry=" + iRetryNumber + ", unsigned=" + Integer.toUnsignedString(iunSignedReturnValue)
                + ", signed=" + iSignedReturnValue + ", iocStatus=0x" + Integer.toHexString(iIOCStatus)
                + ", iocLogInfo=0x" + Long.toHexString(lIOCLogInfo) + ", scsiState=" + iSCSIState
                + ", scsiStatus=" + iSCSIStatus + ", senseError=" + iSenseDataErrorCode + ", senseKey="
                + iSenseKey + ", senseCode=" + iSenseCode + ", qualifier=" + iSenseCodeQualifier + "}";
    }
}
