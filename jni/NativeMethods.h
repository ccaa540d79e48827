// The sixteen native methods of com.vexa.sysmgt.arraydesk.dataproc.IRDataProc, exported
// under the virtual machine's naming rule. Each receives the environment and the IRDataProc
// object it was called on (`self`) and answers a new IRRet.
//
// The Java declarations they serve (java/src holds them):
//   IRRet constructDLL();                         IRRet destructDLL();
//   IRRet getControllerCount(TIntHolder count);   IRRet getControllerConfig(Object unused);
//   IRRet getProgress(TAddr a, TProgress p);      IRRet getDeviceDriverVersion(TAddr a);
//   IRRet setPhysicalDeviceState(TAddr a, int state);
//   IRRet createLogicalDrive(TAddr a, int level, TAddrCollection devices, int sizeMB);
//   IRRet identifyPhysicalDrive(TAddr a, short mode);
//   IRRet deleteArray(TAddr a);  IRRet deleteLogicalDrive(TAddr a);  IRRet initializeLogicalDrive(TAddr a);
//   IRRet setHardDriveWriteCacheEnable(TAddr a, boolean enable);
//   IRRet getHardDriveWriteCacheEnable(TAddr a);
//   IRRet setAttendanceMode(TAddr a, boolean unattended);  IRRet getEvents(TAddr a);
//
// getControllerConfig's argument is declared Object: it is never read, so any reference serves.
#pragma once

#include <jni.h>

#ifdef __cplusplus
extern "C" {
#endif

JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_constructDLL(JNIEnv* env, jobject self);
JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_destructDLL(JNIEnv* env, jobject self);
JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_getControllerCount(JNIEnv* env,
                                                                                                jobject self,
                                                                                                jobject count);
JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_getControllerConfig(JNIEnv* env,
                                                                                                 jobject self,
                                                                                                 jobject unused);
JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_getProgress(JNIEnv* env, jobject self,
                                                                                         jobject address,
                                                                                         jobject progress);
JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_getDeviceDriverVersion(JNIEnv* env,
                                                                                                    jobject self,
                                                                                                    jobject address);
JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_setPhysicalDeviceState(JNIEnv* env,
                                                                                                    jobject self,
                                                                                                    jobject address,
                                                                                                    jint state);
JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_createLogicalDrive(
    JNIEnv* env, jobject self, jobject address, jint level, jobject devices, jint sizeMB);
JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_identifyPhysicalDrive(JNIEnv* env,
                                                                                                   jobject self,
                                                                                                   jobject address,
                                                                                                   jshort mode);
JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_deleteArray(JNIEnv* env, jobject self,
                                                                                         jobject address);
JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_deleteLogicalDrive(JNIEnv* env,
                                                                                                jobject self,
                                                                                                jobject address);
JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_initializeLogicalDrive(JNIEnv* env,
                                                                                                    jobject self,
                                                                                                    jobject address);
JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_setHardDriveWriteCacheEnable(
    JNIEnv* env, jobject self, jobject address, jboolean enable);
JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_getHardDriveWriteCacheEnable(
    JNIEnv* env, jobject self, jobject address);
JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_setAttendanceMode(JNIEnv* env,
                                                                                               jobject self,
                                                                                               jobject address,
                                                                                               jboolean unattended);
JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_getEvents(JNIEnv* env, jobject self,
                                                                                       jobject address);

#ifdef __cplusplus
}
#endif
