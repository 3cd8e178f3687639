using System;
using System.IO;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Zarn
{
    internal enum Kind { Velocity = 0, Acceleration = 1 }

    /// <summary>The engine's C interface (zarn_engine.h), as zarn_engine.dll
    /// and libzarn_engine.so export it, and the mapping of its statuses to
    /// exceptions.</summary>
    /// <remarks>
    /// Every function is cdecl on 32-bit Windows (the DLL's exports are
    /// undecorated); a StdCall declaration would leave its arguments on the
    /// stack at every call. Callers pin their arrays for the length of a call.
    /// </remarks>
    internal static unsafe class Native
    {
        // zarn_engine.dll on Windows, libzarn_engine.so on Linux.
        internal const string Library = "zarn_engine";

        internal const int Ok = 0, ArgumentError = 1, GapError = 2, MemoryError = 3, Busy = 4,
                           StateError = 5, VersionError = 6;

        const CallingConvention Cdecl = CallingConvention.Cdecl;

        [DllImport(Library, CallingConvention = Cdecl, ExactSpelling = true)]
        internal static extern IntPtr zarn_last_error();

        [DllImport(Library, CallingConvention = Cdecl, ExactSpelling = true)]
        internal static extern long zarn_last_error_index();

        [DllImport(Library, CallingConvention = Cdecl, ExactSpelling = true)]
        internal static extern IntPtr zarn_engine_version();

        [DllImport(Library, CallingConvention = Cdecl, ExactSpelling = true)]
        internal static extern IntPtr zarn_kernel_name();

        [DllImport(Library, CallingConvention = Cdecl, ExactSpelling = true)]
        internal static extern int zarn_batch(int kind, float* input, UIntPtr count, int length, int smooth,
                                              int gaps, int seed, float empty, float* output);

        [DllImport(Library, CallingConvention = Cdecl, ExactSpelling = true)]
        internal static extern int zarn_batch_f64(int kind, double* input, UIntPtr count, int length, int smooth,
                                                  int gaps, int seed, float empty, float* output);

        [DllImport(Library, CallingConvention = Cdecl, ExactSpelling = true)]
        internal static extern UIntPtr zarn_find_gap(float* values, UIntPtr count);

        [DllImport(Library, CallingConvention = Cdecl, ExactSpelling = true)]
        internal static extern int zarn_stream_new(int kind, int length, int smooth, int gaps, int seed,
                                                   float empty, out StreamHandle stream);

        [DllImport(Library, CallingConvention = Cdecl, ExactSpelling = true)]
        internal static extern void zarn_stream_free(IntPtr stream);

        [DllImport(Library, CallingConvention = Cdecl, ExactSpelling = true)]
        internal static extern int zarn_stream_update(IntPtr stream, float x, float* value);

        [DllImport(Library, CallingConvention = Cdecl, ExactSpelling = true)]
        internal static extern int zarn_stream_update_many(IntPtr stream, float* values, UIntPtr count,
                                                           float* output);

        [DllImport(Library, CallingConvention = Cdecl, ExactSpelling = true)]
        internal static extern int zarn_stream_preview(IntPtr stream, float x, float* value);

        [DllImport(Library, CallingConvention = Cdecl, ExactSpelling = true)]
        internal static extern int zarn_stream_reset(IntPtr stream);

        [DllImport(Library, CallingConvention = Cdecl, ExactSpelling = true)]
        internal static extern int zarn_stream_get_info(IntPtr stream, out StreamInfo info);

        [DllImport(Library, CallingConvention = Cdecl, ExactSpelling = true)]
        internal static extern int zarn_stream_save(IntPtr stream, byte* buffer, UIntPtr capacity,
                                                    out UIntPtr size);

        [DllImport(Library, CallingConvention = Cdecl, ExactSpelling = true)]
        internal static extern int zarn_stream_load(byte* buffer, UIntPtr size, out StreamHandle stream);

        // The first calls of the public entry points, each after
        // EnsureLoaded and in a method of its own: Mono binds the imports of
        // a method as it compiles it, and remembers one that failed.
        [MethodImpl(MethodImplOptions.NoInlining)]
        internal static int Batch(Kind kind, float* input, int count, int length, int smooth, Gaps gaps, Seed seed,
                                  float empty, float* output)
        {
            return zarn_batch((int)kind, input, (UIntPtr)(uint)count, length, smooth, EngineGaps(gaps), (int)seed, empty, output);
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        internal static int BatchDoubles(Kind kind, double* input, int count, int length, int smooth, Gaps gaps,
                                         Seed seed, float empty, float* output)
        {
            return zarn_batch_f64((int)kind, input, (UIntPtr)(uint)count, length, smooth, EngineGaps(gaps), (int)seed,
                                  empty, output);
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        internal static int NewStream(Kind kind, int length, int smooth, Gaps gaps, Seed seed, float empty,
                                      out StreamHandle stream)
        {
            return zarn_stream_new((int)kind, length, smooth, EngineGaps(gaps), (int)seed, empty, out stream);
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        internal static int LoadStream(byte* bytes, int count, out StreamHandle stream)
        {
            return zarn_stream_load(bytes, (UIntPtr)(uint)count, out stream);
        }

        // zarn_stream_info: every field at its natural alignment, the same
        // offsets on every platform the package has modules for.
        [StructLayout(LayoutKind.Sequential)]
        internal struct StreamInfo
        {
            internal int Kind, Length, Smooth, Gaps, Seed;
            internal float Empty;
            internal ulong Fed, Taken;
            internal int Ready;
        }

        // ---- the gap policies and seeds in the engine's numbers

        internal static int EngineGaps(Gaps gaps)
        {
            // Any other value is outside 0 ... 2 there too: the engine names it.
            switch (gaps)
            {
                case Gaps.Skip: return 1;
                case Gaps.Propagate: return 0;
                case Gaps.Error: return 2;
                default: return (int)gaps;
            }
        }

        internal static Gaps ManagedGaps(int gaps)
        {
            return gaps == 0 ? Gaps.Propagate : gaps == 1 ? Gaps.Skip : Gaps.Error;
        }

        // ---- statuses to exceptions

        static string Text(IntPtr text)
        {
            return text == IntPtr.Zero ? "" : Marshal.PtrToStringAnsi(text);
        }

        internal static string LastError()
        {
            return Text(zarn_last_error());
        }

        internal static string EngineVersion()
        {
            return Text(zarn_engine_version());
        }

        internal static string KernelName()
        {
            return Text(zarn_kernel_name());
        }

        /// <summary>Throws the exception for a failed engine call on this
        /// thread: <paramref name="gapArgument"/> is the parameter a gap is
        /// in, <paramref name="arguments"/> maps the engine's argument names
        /// to the caller's ("values=x"); the others keep the engine's name.</summary>
        internal static void Throw(int status, string gapArgument, params string[] arguments)
        {
            string text = LastError();
            switch (status)
            {
                case GapError:
                    throw new GapException(zarn_last_error_index(), gapArgument);
                case Busy:
                    throw new InvalidOperationException("Zarn: " + text);
                case MemoryError:
                    throw new OutOfMemoryException("Zarn: " + text);
                case StateError:
                case VersionError:
                    throw new FormatException("Zarn: " + text);
            }
            // The engine's text starts with the argument it refuses.
            int space = text.IndexOf(' ');
            string name = space > 0 ? text.Substring(0, space) : text;
            foreach (string pair in arguments)
            {
                int at = pair.IndexOf('=');
                if (pair.Substring(0, at) == name) name = pair.Substring(at + 1);
            }
            if (name == "gaps" && text.IndexOf(" (") > 0)
                text = text.Substring(0, text.IndexOf(" (")) + ": Gaps.Skip, Gaps.Propagate or Gaps.Error";
            text = text.Replace("ZARN_SEED_VALUE", "Seed.Value").Replace("ZARN_SEED_EMPTY", "Seed.Empty");
            if (name == "length" || name == "smooth" || name == "gaps" || name == "seed")
                throw new ArgumentOutOfRangeException(name, text);
            throw new ArgumentException(text, name);
        }

        // ---- loading

        static volatile bool loaded;
        static readonly object gate = new object();

        /// <summary>Makes sure the engine can be called, or throws
        /// DllNotFoundException saying which file was looked for and where.</summary>
        internal static void EnsureLoaded()
        {
            if (loaded) return;
            lock (gate)
            {
                if (loaded) return;
                // Mono remembers an import that failed to load: on Linux the
                // module is found first, by dlopen, where DllImport would look
                // and then in the package's folder.
                if (!IsWindows) PreloadOnLinux();
                Exception first = Probe();
                if (first != null && IsWindows && PreloadFromPackage())
                    first = Probe();
                if (first != null)
                    throw new DllNotFoundException(NotFoundMessage(first), first);
                loaded = true;
            }
        }

        // One call that reads and writes nothing: it loads the library and
        // binds an entry point.
        static Exception Probe()
        {
            try
            {
                zarn_engine_version();
                return null;
            }
            catch (DllNotFoundException e) { return e; }
            catch (EntryPointNotFoundException e) { return e; }
            catch (BadImageFormatException e) { return e; }
        }

        internal static bool IsWindows
        {
            get { return Path.DirectorySeparatorChar == '\\'; }
        }

        internal static string FileName
        {
            get { return IsWindows ? "zarn_engine.dll" : "libzarn_engine.so"; }
        }

        internal static string RuntimeId
        {
            get
            {
                string bits = IntPtr.Size == 4 ? "x86" : "x64";
                return IsWindows ? "win-" + bits : "linux-" + bits;
            }
        }

        static string AssemblyDirectory
        {
            get
            {
                string location = typeof(Native).Assembly.Location;
                return string.IsNullOrEmpty(location) ? AppDomain.CurrentDomain.BaseDirectory
                                                      : Path.GetDirectoryName(location);
            }
        }

        // Where a package's native module sits relative to this assembly:
        // copied into a program's folder with its runtimes/ tree, or read
        // straight from the unpacked package (lib/netstandard2.0/ beside
        // runtimes/).
        internal static string[] PackageCandidates()
        {
            string here = AssemblyDirectory;
            string native = Path.Combine(Path.Combine(Path.Combine("runtimes", RuntimeId), "native"), FileName);
            return new[] {
                Path.Combine(here, native),
                Path.GetFullPath(Path.Combine(Path.Combine(Path.Combine(here, ".."), ".."), native)),
            };
        }

        [DllImport("kernel32", EntryPoint = "LoadLibraryW", CharSet = CharSet.Unicode, SetLastError = true)]
        static extern IntPtr LoadLibraryW(string path);

        [DllImport("libdl.so.2", EntryPoint = "dlopen")]
        static extern IntPtr dlopen(string path, int flags);

        const int RTLD_NOW = 2, RTLD_GLOBAL = 0x100;

        // A module loaded by its path is then found by its name: on Windows
        // by the file name, on Linux by its SONAME, so DllImport("zarn_engine")
        // binds to it. The package's Linux module has the SONAME
        // libzarn_engine.so for that (an installed library's is versioned,
        // libzarn_engine.so.0.2, and is found on the library path by the
        // file name libzarn_engine.so instead).
        static bool PreloadFromPackage()
        {
            foreach (string path in PackageCandidates())
                if (File.Exists(path) && LoadOnWindows(path))
                    return true;
            return false;
        }

        static void PreloadOnLinux()
        {
            var paths = new System.Collections.Generic.List<string> { Path.Combine(AssemblyDirectory, FileName), FileName };
            paths.AddRange(PackageCandidates());
            try
            {
                foreach (string path in paths)
                    if ((path == FileName || File.Exists(path)) && LoadOnLinux(path))
                        return;
            }
            catch (DllNotFoundException) { }        // no libdl.so.2: DllImport's own search alone
            catch (EntryPointNotFoundException) { }
        }

        // Apart: Mono binds the imports of a method as it compiles it, and
        // there is no kernel32 on Linux nor libdl on Windows.
        [MethodImpl(MethodImplOptions.NoInlining)]
        static bool LoadOnWindows(string path)
        {
            return LoadLibraryW(path) != IntPtr.Zero;
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        static bool LoadOnLinux(string path)
        {
            return dlopen(path, RTLD_NOW | RTLD_GLOBAL) != IntPtr.Zero;
        }

        static string NotFoundMessage(Exception e)
        {
            string searched = IsWindows
                ? "the program's folder, the folder of Zarn.Net.dll (" + AssemblyDirectory + "), the folders on PATH, and "
                  + string.Join(", ", PackageCandidates())
                : "the folder of Zarn.Net.dll (" + AssemblyDirectory + "), the system's library path (LD_LIBRARY_PATH="
                  + (Environment.GetEnvironmentVariable("LD_LIBRARY_PATH") ?? "") + ", ld.so.cache), and "
                  + string.Join(", ", PackageCandidates());
            return "Zarn.Net: cannot load the native engine " + FileName + " for this " + (IntPtr.Size * 8)
                   + "-bit process (" + e.GetType().Name + ": " + e.Message + "). Looked in " + searched
                   + ". Put the package's runtimes/ folder, or the " + FileName + " of its runtimes/"
                   + (IsWindows ? RuntimeId : "linux-<architecture>") + "/native/, beside Zarn.Net.dll.";
        }
    }

    /// <summary>An engine stream (zarn_stream*), released by zarn_stream_free.</summary>
    internal sealed class StreamHandle : SafeHandle
    {
        // The marshaller makes these for the engine's out parameters.
        public StreamHandle() : base(IntPtr.Zero, true) { }

        public override bool IsInvalid
        {
            get { return handle == IntPtr.Zero; }
        }

        protected override bool ReleaseHandle()
        {
            Native.zarn_stream_free(handle);
            return true;
        }
    }
}
