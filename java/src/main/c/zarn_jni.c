/*
 * zarn_jni.c - the native methods of zarn.Native (java/src/main/java/zarn/
 * Native.java), each one engine call.
 *
 * The Java side checks what the engine cannot see: arrays are non-null
 * (but for an output given as null, which means "over the input") and hold
 * the count it passes. Arrays are reached with
 * GetPrimitiveArrayCritical, which on HotSpot pins them in place (no copy)
 * for the length of the call; nothing else runs inside a critical region.
 * Statuses come back as the engine gives them, and the Java side reads the
 * engine's error text on the same thread. A JNI call that fails (a VM
 * that cannot pin and then cannot copy) leaves an OutOfMemoryError
 * pending, which the VM throws as the method returns.
 */
#include <jni.h>
#include <stdint.h>
#include <string.h>

#include <zarn_engine.h>

static zarn_stream *stream_of(jlong handle) {
    return (zarn_stream *)(intptr_t)handle;
}

/* A new stream's handle, or the failed call's status negated. Pointers of
 * user space are positive as jlong on every target built here. */
static jlong handle_or_status(int status, zarn_stream *stream) {
    if (status != ZARN_OK) return -(jlong)status;
    return (jlong)(intptr_t)stream;
}

/* A float result and its call's status in one return value: the status in
 * the upper 32 bits, the float's bits in the lower. */
static jlong status_and_value(int status, float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return (jlong)(((uint64_t)(uint32_t)status << 32) | bits);
}

static void *pin(JNIEnv *env, jarray array) {
    return (*env)->GetPrimitiveArrayCritical(env, array, NULL);
}

/* mode: 0 for what the call wrote, JNI_ABORT for what it only read. */
static void unpin(JNIEnv *env, jarray array, void *elements, jint mode) {
    (*env)->ReleasePrimitiveArrayCritical(env, array, elements, mode);
}

/* ---------------------------------------------------------------- batch */

JNIEXPORT jint JNICALL Java_zarn_Native_batch(JNIEnv *env, jclass cls, jint kind, jfloatArray input,
                                              jint count, jint length, jint smooth, jint gaps,
                                              jint seed, jfloat empty, jfloatArray output) {
    (void)cls;
    float *in = pin(env, input);
    if (in == NULL) return ZARN_E_MEMORY;
    /* output null: the results go over the input (the acceleration may). */
    float *out = output == NULL ? in : pin(env, output);
    if (out == NULL) {
        unpin(env, input, in, JNI_ABORT);
        return ZARN_E_MEMORY;
    }
    int status = zarn_batch(kind, in, (size_t)count, length, smooth, gaps, seed, empty, out);
    if (out != in) unpin(env, output, out, 0);
    unpin(env, input, in, out == in ? 0 : JNI_ABORT);
    return status;
}

JNIEXPORT jint JNICALL Java_zarn_Native_batchF64(JNIEnv *env, jclass cls, jint kind,
                                                 jdoubleArray input, jint count, jint length,
                                                 jint smooth, jint gaps, jint seed, jfloat empty,
                                                 jfloatArray output) {
    (void)cls;
    double *in = pin(env, input);
    if (in == NULL) return ZARN_E_MEMORY;
    float *out = pin(env, output);
    if (out == NULL) {
        unpin(env, input, in, JNI_ABORT);
        return ZARN_E_MEMORY;
    }
    int status = zarn_batch_f64(kind, in, (size_t)count, length, smooth, gaps, seed, empty, out);
    unpin(env, output, out, 0);
    unpin(env, input, in, JNI_ABORT);
    return status;
}

JNIEXPORT jint JNICALL Java_zarn_Native_batchVelAcc(JNIEnv *env, jclass cls, jfloatArray input,
                                                    jint count, jint length, jint smooth,
                                                    jint gaps, jint seed, jfloat empty,
                                                    jfloatArray velocity,
                                                    jfloatArray acceleration) {
    (void)cls;
    int status = ZARN_E_MEMORY;
    float *in = pin(env, input);
    if (in == NULL) return status;
    float *vel = pin(env, velocity);
    if (vel != NULL) {
        float *acc = pin(env, acceleration);
        if (acc != NULL) {
            status = zarn_batch_vel_acc(in, (size_t)count, length, smooth, gaps, seed, empty, vel,
                                        acc);
            unpin(env, acceleration, acc, 0);
        }
        unpin(env, velocity, vel, 0);
    }
    unpin(env, input, in, JNI_ABORT);
    return status;
}

/* -------------------------------------------------------------- streams */

JNIEXPORT jlong JNICALL Java_zarn_Native_streamNew(JNIEnv *env, jclass cls, jint kind,
                                                   jint length, jint smooth, jint gaps, jint seed,
                                                   jfloat empty) {
    (void)env;
    (void)cls;
    zarn_stream *stream = NULL;
    int status = zarn_stream_new(kind, length, smooth, gaps, seed, empty, &stream);
    return handle_or_status(status, stream);
}

JNIEXPORT jlong JNICALL Java_zarn_Native_streamCopy(JNIEnv *env, jclass cls, jlong handle) {
    (void)env;
    (void)cls;
    zarn_stream *copy = NULL;
    int status = zarn_stream_copy(stream_of(handle), &copy);
    return handle_or_status(status, copy);
}

JNIEXPORT jlong JNICALL Java_zarn_Native_streamLoad(JNIEnv *env, jclass cls, jbyteArray state,
                                                    jint size) {
    (void)cls;
    jbyte *bytes = pin(env, state);
    if (bytes == NULL) return -(jlong)ZARN_E_MEMORY;
    static const unsigned char none = 0; /* the engine takes no null buffer, even for no bytes */
    zarn_stream *stream = NULL;
    int status = zarn_stream_load(size > 0 ? (const void *)bytes : &none, (size_t)size, &stream);
    unpin(env, state, bytes, JNI_ABORT);
    return handle_or_status(status, stream);
}

JNIEXPORT void JNICALL Java_zarn_Native_streamFree(JNIEnv *env, jclass cls, jlong handle) {
    (void)env;
    (void)cls;
    zarn_stream_free(stream_of(handle));
}

JNIEXPORT jlong JNICALL Java_zarn_Native_streamUpdate(JNIEnv *env, jclass cls, jlong handle,
                                                      jfloat x) {
    (void)env;
    (void)cls;
    float value = 0.0f;
    int status = zarn_stream_update(stream_of(handle), x, &value);
    return status_and_value(status, value);
}

JNIEXPORT jlong JNICALL Java_zarn_Native_streamPreview(JNIEnv *env, jclass cls, jlong handle,
                                                       jfloat x) {
    (void)env;
    (void)cls;
    float value = 0.0f;
    int status = zarn_stream_preview(stream_of(handle), x, &value);
    return status_and_value(status, value);
}

JNIEXPORT jint JNICALL Java_zarn_Native_streamUpdateMany(JNIEnv *env, jclass cls, jlong handle,
                                                         jfloatArray values, jint count,
                                                         jfloatArray out) {
    (void)cls;
    float *in = pin(env, values);
    if (in == NULL) return ZARN_E_MEMORY;
    float *res = out == NULL ? in : pin(env, out); /* null: over the values */
    if (res == NULL) {
        unpin(env, values, in, JNI_ABORT);
        return ZARN_E_MEMORY;
    }
    int status = zarn_stream_update_many(stream_of(handle), in, (size_t)count, res);
    if (res != in) unpin(env, out, res, 0);
    unpin(env, values, in, res == in ? 0 : JNI_ABORT);
    return status;
}

JNIEXPORT jint JNICALL Java_zarn_Native_streamReset(JNIEnv *env, jclass cls, jlong handle) {
    (void)env;
    (void)cls;
    return zarn_stream_reset(stream_of(handle));
}

/* info[0 ... 8]: kind, length, smooth, gaps, seed, the bits of empty, fed,
 * taken, ready. */
JNIEXPORT jint JNICALL Java_zarn_Native_streamInfo(JNIEnv *env, jclass cls, jlong handle,
                                                   jlongArray info) {
    (void)cls;
    zarn_stream_info i;
    int status = zarn_stream_get_info(stream_of(handle), &i);
    if (status != ZARN_OK) return status;
    uint32_t empty;
    memcpy(&empty, &i.empty, sizeof empty);
    jlong fields[9] = {i.kind, i.length, i.smooth, i.gaps, i.seed, (jlong)empty,
                       (jlong)i.fed, (jlong)i.taken, i.ready};
    (*env)->SetLongArrayRegion(env, info, 0, 9, fields);
    return ZARN_OK;
}

/* The bytes a save needs, or the status negated. */
JNIEXPORT jlong JNICALL Java_zarn_Native_streamSaveSize(JNIEnv *env, jclass cls, jlong handle) {
    (void)env;
    (void)cls;
    size_t size = 0;
    int status = zarn_stream_save(stream_of(handle), NULL, 0, &size);
    return status == ZARN_OK ? (jlong)size : -(jlong)status;
}

JNIEXPORT jint JNICALL Java_zarn_Native_streamSave(JNIEnv *env, jclass cls, jlong handle,
                                                   jbyteArray buffer, jint capacity) {
    (void)cls;
    jbyte *bytes = pin(env, buffer);
    if (bytes == NULL) return ZARN_E_MEMORY;
    size_t size = 0;
    int status = zarn_stream_save(stream_of(handle), bytes, (size_t)capacity, &size);
    unpin(env, buffer, bytes, 0);
    return status;
}

/* ---------------------------------------------------------------- other */

JNIEXPORT jstring JNICALL Java_zarn_Native_lastError(JNIEnv *env, jclass cls) {
    (void)cls;
    return (*env)->NewStringUTF(env, zarn_last_error());
}

JNIEXPORT jlong JNICALL Java_zarn_Native_lastErrorIndex(JNIEnv *env, jclass cls) {
    (void)env;
    (void)cls;
    return (jlong)zarn_last_error_index();
}

JNIEXPORT jstring JNICALL Java_zarn_Native_engineVersion(JNIEnv *env, jclass cls) {
    (void)cls;
    return (*env)->NewStringUTF(env, zarn_engine_version());
}

JNIEXPORT jstring JNICALL Java_zarn_Native_kernelName(JNIEnv *env, jclass cls) {
    (void)cls;
    return (*env)->NewStringUTF(env, zarn_kernel_name());
}
