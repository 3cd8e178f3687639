using System;
using System.IO;
using System.Reflection;
using System.Runtime.InteropServices;

namespace Zarn
{
    internal enum Kind { Velocity, Acceleration }

    /// <summary>The two functions of the native library, as it exports them.</summary>
    /// <remarks>
    /// Both are cdecl on 32-bit Windows (the DLL's exports are undecorated);
    /// a StdCall declaration would leave 20 bytes on the stack at every call.
    /// Callers pin their arrays for the length of the call.
    /// </remarks>
    internal static unsafe class Native
    {
        // "zarn" is Zarn.dll on Windows (file names there ignore case) and
        // libzarn.so on Linux.
        internal const string Library = "zarn";

        [DllImport(Library, EntryPoint = "Zarn_Avg_Vel", CallingConvention = CallingConvention.Cdecl,
                   ExactSpelling = true)]
        internal static extern void Zarn_Avg_Vel(float* input, int length, int smooth, int count, float* output);

        [DllImport(Library, EntryPoint = "Zarn_Avg_Acc", CallingConvention = CallingConvention.Cdecl,
                   ExactSpelling = true)]
        internal static extern void Zarn_Avg_Acc(float* input, int length, int smooth, int count, float* output);

        internal static void Call(Kind kind, float* input, int length, int smooth, int count, float* output)
        {
            if (kind == Kind.Velocity) Zarn_Avg_Vel(input, length, smooth, count, output);
            else Zarn_Avg_Acc(input, length, smooth, count, output);
        }

        static volatile bool loaded;
        static readonly object gate = new object();

        /// <summary>Makes sure the native library can be called, or throws
        /// DllNotFoundException saying which file was looked for and where.</summary>
        internal static void EnsureLoaded()
        {
            if (loaded) return;
            lock (gate)
            {
                if (loaded) return;
                Exception first = Probe();
                if (first != null && IsWindows && PreloadFromPackage())
                    first = Probe();
                if (first != null)
                    throw new DllNotFoundException(NotFoundMessage(first), first);
                loaded = true;
            }
        }

        // One call that reads and writes nothing: it loads the library and
        // binds the entry point.
        static Exception Probe()
        {
            try
            {
                Zarn_Avg_Vel(null, 1, 1, 0, null);
                Zarn_Avg_Acc(null, 1, 1, 0, null);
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
            get { return IsWindows ? "Zarn.dll" : "libzarn.so"; }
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

        // Windows finds a DLL that is already loaded by its file name: once
        // runtimes/win-*/native/Zarn.dll is loaded, DllImport("zarn") binds to it.
        static bool PreloadFromPackage()
        {
            foreach (string path in PackageCandidates())
                if (File.Exists(path) && LoadLibraryW(path) != IntPtr.Zero)
                    return true;
            return false;
        }

        static string NotFoundMessage(Exception e)
        {
            string searched = IsWindows
                ? "the program's folder, the folder of Zarn.Net.dll (" + AssemblyDirectory + "), "
                  + string.Join(", ", PackageCandidates()) + ", and the folders on PATH"
                : "the folder of Zarn.Net.dll (" + AssemblyDirectory + ") and the system's library path (LD_LIBRARY_PATH="
                  + (Environment.GetEnvironmentVariable("LD_LIBRARY_PATH") ?? "") + ", ld.so.cache)";
            return "Zarn.Net: cannot load the native library " + FileName + " for this " + (IntPtr.Size * 8)
                   + "-bit process (" + e.GetType().Name + ": " + e.Message + "). Looked in " + searched
                   + ". Put " + FileName + " of the package's runtimes/" + (IsWindows ? RuntimeId : "linux-<architecture>")
                   + "/native/ folder beside Zarn.Net.dll.";
        }
    }
}
