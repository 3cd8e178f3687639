/*
 * jni_md.h for Windows targets, which the JDK of a Linux machine lacks: the
 * types and calling convention that JNI defines there. A
 * Windows JDK's own header says the same.
 */
#ifndef _JAVASOFT_JNI_MD_H_
#define _JAVASOFT_JNI_MD_H_

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef long jint;       /* 32 bits on Windows, 32- and 64-bit alike */
typedef long long jlong;
typedef signed char jbyte;

#endif /* !_JAVASOFT_JNI_MD_H_ */
