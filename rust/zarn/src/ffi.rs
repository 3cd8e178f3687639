//! The calls into the library; the only unsafe code of the crate.
#![allow(unsafe_code)]

/// The signature both C functions share.
pub(crate) type Function = unsafe extern "C" fn(*const f32, i32, i32, i32, *mut f32);

/// `function` over `input` into `output`. The caller has checked that
/// both have the same length, at most `i32::MAX`.
pub(crate) fn call(function: Function, input: &[f32], length: i32, smooth: i32, output: &mut [f32]) {
    assert!(input.len() == output.len() && input.len() <= i32::MAX as usize);
    // SAFETY: both slices hold `input.len()` floats, the count passed; a
    // shared and a mutable borrow never overlap; the library keeps no
    // pointer after it returns.
    unsafe { function(input.as_ptr(), length, smooth, input.len() as i32, output.as_mut_ptr()) }
}

/// Average acceleration of `values` written over them. The caller has
/// checked that the length is at most `i32::MAX`.
pub(crate) fn acc_in_place(values: &mut [f32], length: i32, smooth: i32) {
    assert!(values.len() <= i32::MAX as usize);
    let pointer = values.as_mut_ptr();
    // SAFETY: the slice holds the `values.len()` floats passed; Zarn_Avg_Acc
    // takes the same array as input and output; the library keeps no
    // pointer after it returns.
    unsafe { zarn_sys::Zarn_Avg_Acc(pointer, length, smooth, values.len() as i32, pointer) }
}
