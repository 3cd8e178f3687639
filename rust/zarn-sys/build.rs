//! Builds the zarn library and its engine (include/zarn_engine.h) into one
//! static archive from the sources in src/ of this repository, or links an
//! installed libzarn and libzarn_engine through pkg-config (feature
//! `system`, or the environment variable `ZARN_SYS_USE_PKG_CONFIG=1`).
//!
//! Which files make the library, and the flags of single files (the
//! kernels' instruction sets and their -O3), are written once, in
//! src/sources.txt; the flags of every file in src/flags.txt. CMake reads
//! the same two files; their formats are described at their tops.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

fn main() {
    println!("cargo:rerun-if-env-changed=ZARN_SYS_USE_PKG_CONFIG");
    let system = env::var_os("CARGO_FEATURE_SYSTEM").is_some()
        || env::var("ZARN_SYS_USE_PKG_CONFIG").map_or(false, |v| v == "1");
    if system {
        link_installed();
    } else {
        build_from_sources();
    }
}

/// The top of the repository: this crate lives in rust/zarn-sys.
fn repository() -> PathBuf {
    let manifest = PathBuf::from(env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let top = manifest.join("../..");
    if !top.join("src/sources.txt").is_file() {
        panic!(
            "zarn-sys builds the library from the sources of its repository, but {} has no \
             src/sources.txt; use the crate from a checkout (path or git dependency), or link an \
             installed library with the feature `system`",
            top.display()
        );
    }
    top
}

/// The instruction-set group of the target, as cmake/ZarnKernels.cmake
/// names it: the kernel files of that group are compiled, with the
/// definition its `define-<group>` line of flags.txt gives.
fn isa_group() -> &'static str {
    match env::var("CARGO_CFG_TARGET_ARCH").unwrap_or_default().as_str() {
        "x86" | "x86_64" => "x86",
        "aarch64" => "aarch64",
        "wasm32" => "wasm32",
        _ => "generic",
    }
}

/// One line of src/sources.txt.
struct Source {
    path: String,
    group: String,
    flags: Vec<String>,
}

fn read_manifest(file: &Path) -> Vec<Source> {
    let text = fs::read_to_string(file)
        .unwrap_or_else(|e| panic!("cannot read {}: {}", file.display(), e));
    let mut sources = Vec::new();
    for (number, line) in text.lines().enumerate() {
        let line = line.split('#').next().unwrap_or("");
        let mut fields = line.split_whitespace().map(str::to_owned);
        let path = match fields.next() {
            Some(path) => path,
            None => continue,
        };
        let group = fields.next().unwrap_or_else(|| {
            panic!("{}:{}: {} has no group", file.display(), number + 1, path)
        });
        if !["all", "x86", "aarch64", "wasm32"].contains(&group.as_str()) {
            panic!(
                "{}:{}: unknown group '{}' (all, x86, aarch64 or wasm32)",
                file.display(),
                number + 1,
                group
            );
        }
        sources.push(Source { path, group, flags: fields.collect() });
    }
    if sources.is_empty() {
        panic!("{} lists no sources", file.display());
    }
    sources
}

/// src/flags.txt: each line's flags under its first word (`std`, `all`,
/// `x86-32`, `define-<group>`).
fn read_flags(file: &Path) -> Vec<(String, Vec<String>)> {
    let text = fs::read_to_string(file)
        .unwrap_or_else(|e| panic!("cannot read {}: {}", file.display(), e));
    let lines: Vec<(String, Vec<String>)> = text
        .lines()
        .filter_map(|line| {
            let mut fields = line.split('#').next().unwrap_or("").split_whitespace().map(str::to_owned);
            fields.next().map(|when| (when, fields.collect()))
        })
        .collect();
    for needed in ["std", "all"] {
        if !lines.iter().any(|(when, _)| when == needed) {
            panic!("{} has no '{}' line", file.display(), needed);
        }
    }
    lines
}

fn flags_of(flags: &[(String, Vec<String>)], when: &str) -> Vec<String> {
    flags.iter().filter(|(w, _)| w == when).flat_map(|(_, f)| f.iter().cloned()).collect()
}

/// The flags of every file: those of src/flags.txt for this target (the
/// language standard, exact binary32 arithmetic, SSE2 on 32-bit x86, the
/// group's definition), hidden visibility, and the two libraries'
/// definitions for a static build.
fn common_flags(build: &mut cc::Build, flags: &[(String, Vec<String>)], group: &str, out_dir: &Path) {
    if build.get_compiler().is_like_msvc() {
        panic!(
            "zarn-sys compiles the library with GCC or Clang (the flags of src/flags.txt); \
             for an MSVC target link an installed library with the feature `system`"
        );
    }
    build.cpp(true);
    let mut wanted = flags_of(flags, "std");
    wanted.extend(flags_of(flags, "all"));
    if env::var("CARGO_CFG_TARGET_ARCH").map_or(false, |arch| arch == "x86") {
        wanted.extend(flags_of(flags, "x86-32"));
    }
    wanted.extend(flags_of(flags, &format!("define-{}", group)));
    for flag in &wanted {
        build.flag(flag);
    }
    build
        .flag("-fvisibility=hidden")
        .flag("-fvisibility-inlines-hidden")
        .define("ZARN_BUILDING_LIBRARY", None)
        .define("ZARN_BUILDING_ENGINE", None)
        .define("ZARN_ENGINE_STATIC", None);
    if !float_evaluated_in_float(build, out_dir) {
        build.flag("-fexcess-precision=fast");
        if !float_evaluated_in_float(build, out_dir) {
            panic!("the C++ compiler evaluates float in a wider type, even with -fexcess-precision=fast");
        }
    }
}

/// Whether the compiler, with the flags so far, evaluates float in float
/// (FLT_EVAL_METHOD 0), as the library's sources require.
fn float_evaluated_in_float(build: &cc::Build, out_dir: &Path) -> bool {
    let probe = out_dir.join("zarn_eval_method_probe.cpp");
    fs::write(
        &probe,
        "#include <cfloat>\n#if FLT_EVAL_METHOD != 0\n#error float is evaluated in a wider type\n#endif\n",
    )
    .expect("write the probe");
    let mut command = build.get_compiler().to_command();
    command
        .arg("-fsyntax-only")
        .arg(&probe)
        .stdout(std::process::Stdio::null())
        .stderr(std::process::Stdio::null());
    command.status().map_or(false, |s| s.success())
}

fn build_from_sources() {
    let top = repository();
    let src = top.join("src");
    let manifest = src.join("sources.txt");
    println!("cargo:rerun-if-changed={}", manifest.display());
    println!("cargo:rerun-if-changed={}", src.display());
    println!("cargo:rerun-if-changed={}", top.join("include").display());

    let flags_file = src.join("flags.txt");
    println!("cargo:rerun-if-changed={}", flags_file.display());
    let out_dir = PathBuf::from(env::var("OUT_DIR").expect("OUT_DIR"));
    let group = isa_group();
    let mut build = cc::Build::new();
    build.include(&src).include(top.join("include")).warnings(false);
    // The bits do not depend on the optimisation level; speed does, so even
    // a debug build of a dependent crate gets an optimised library (and the
    // kernels their -O3 of sources.txt, which comes after this level).
    if env::var("OPT_LEVEL").map_or(true, |level| level == "0") {
        build.opt_level(2);
    }
    common_flags(&mut build, &read_flags(&flags_file), group, &out_dir);

    let sources = read_manifest(&manifest);
    // GCC for Windows does not realign its stack to 32 or 64 bytes: the
    // assembler makes every ymm and zmm spill and reload of an AVX2 or
    // AVX-512 file an unaligned move.
    let mingw = env::var("CARGO_CFG_TARGET_OS").map_or(false, |os| os == "windows")
        && env::var("CARGO_CFG_TARGET_ENV").map_or(false, |e| e == "gnu");
    let mut jobs = Vec::new();
    for source in sources.iter().filter(|s| s.group == "all" || s.group == group) {
        let file = src.join(&source.path);
        if !file.is_file() {
            panic!("{} lists {}, which does not exist", manifest.display(), file.display());
        }
        // Named after the whole path: two folders may hold files of one name.
        let object = out_dir.join(format!("{}.o", source.path.replace('/', "__")));
        let mut command = build.get_compiler().to_command();
        command.args(&source.flags);
        if mingw && source.flags.iter().any(|f| f.starts_with("-mavx")) {
            command.arg("-Wa,-muse-unaligned-vector-move");
        }
        command.arg("-c").arg(&file).arg("-o").arg(&object);
        jobs.push(command);
        build.object(&object);
    }
    compile_all(jobs);
    build.compile("zarn");
    println!("cargo:include={}", top.join("include").display());
}

/// Runs the compiler commands, as many at a time as cargo allows.
fn compile_all(jobs: Vec<Command>) {
    let parallel = env::var("NUM_JOBS").ok().and_then(|n| n.parse().ok()).unwrap_or(1usize).max(1);
    let mut jobs = jobs.into_iter().peekable();
    while jobs.peek().is_some() {
        let running: Vec<(String, std::process::Child)> = jobs
            .by_ref()
            .take(parallel)
            .map(|mut command| {
                let text = format!("{:?}", command);
                let child = command
                    .spawn()
                    .unwrap_or_else(|e| panic!("cannot run the C++ compiler ({}): {}", text, e));
                (text, child)
            })
            .collect();
        for (text, mut child) in running {
            let status = child.wait().unwrap_or_else(|e| panic!("{}: {}", text, e));
            if !status.success() {
                panic!("compiling failed: {}", text);
            }
        }
    }
}

/// Links libzarn and libzarn_engine as pkg-config finds the first (PKG_CONFIG_PATH for a prefix of
/// its own). A program linked so finds the shared library at run time only
/// where the dynamic loader looks (ldconfig's folders, LD_LIBRARY_PATH).
fn link_installed() {
    println!("cargo:rerun-if-env-changed=PKG_CONFIG_PATH");
    let output = Command::new("pkg-config")
        .args(["--libs", "--cflags", "zarn"])
        .output()
        .unwrap_or_else(|e| panic!("linking the installed zarn needs pkg-config: {}", e));
    if !output.status.success() {
        panic!(
            "pkg-config finds no zarn ({}); install the library (cmake --install) and set \
             PKG_CONFIG_PATH to its lib/pkgconfig, or build without the feature `system` and \
             ZARN_SYS_USE_PKG_CONFIG",
            String::from_utf8_lossy(&output.stderr).trim()
        );
    }
    // The engine is installed beside the library, without a .pc of its own.
    println!("cargo:rustc-link-lib=zarn_engine");
    for flag in String::from_utf8_lossy(&output.stdout).split_whitespace() {
        if let Some(dir) = flag.strip_prefix("-L") {
            println!("cargo:rustc-link-search=native={}", dir);
            println!("cargo:libdir={}", dir);
        } else if let Some(lib) = flag.strip_prefix("-l") {
            println!("cargo:rustc-link-lib={}", lib);
        } else if let Some(dir) = flag.strip_prefix("-I") {
            println!("cargo:include={}", dir);
        }
    }
}
