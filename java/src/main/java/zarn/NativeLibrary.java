package zarn;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.Locale;

/**
 * Finds and loads the JNI library, once per class loader: from
 * {@code java.library.path} if it is there, otherwise from the jar's
 * resource {@code /zarn/native/<platform>/<file>}, copied to a temporary
 * file first (in java.io.tmpdir, or the folder the system property
 * zarn.tmpdir names; deleted once loaded where the system allows, at exit
 * otherwise).
 */
final class NativeLibrary {
    /** The library's name as System.loadLibrary takes it. */
    static final String NAME = "zarn_jni";

    /** The platforms whose library the build puts in the jar. */
    static final String BUILT = "linux-x86-64, linux-aarch64, win32-x86, win32-x86-64";

    /** Where the library was loaded from, once it is: java.library.path or the jar's resource. */
    static volatile String loadedFrom;

    private NativeLibrary() {
    }

    /** The platform's folder name, {@code <os>-<arch>}, for os.name and os.arch. */
    static String platform(String osName, String osArch) {
        String os = osName.toLowerCase(Locale.ROOT);
        if (os.startsWith("linux")) {
            os = "linux";
        } else if (os.startsWith("windows")) {
            os = "win32";
        } else if (os.startsWith("mac") || os.startsWith("darwin")) {
            os = "darwin";
        } else {
            os = os.replaceAll("[^a-z0-9]+", "");
        }
        String arch = osArch.toLowerCase(Locale.ROOT);
        switch (arch) {
            case "amd64":
            case "x86_64":
            case "x86-64":
                arch = "x86-64";
                break;
            case "x86":
            case "i386":
            case "i486":
            case "i586":
            case "i686":
                arch = "x86";
                break;
            case "aarch64":
            case "arm64":
                arch = "aarch64";
                break;
            default:
                arch = arch.replaceAll("[^a-z0-9]+", "");
        }
        return os + "-" + arch;
    }

    /** The jar's resource for a platform. */
    static String resource(String platform) {
        return "/zarn/native/" + platform + "/" + System.mapLibraryName(NAME);
    }

    /** Loads the library; null when it is loaded, otherwise why not. */
    static UnsatisfiedLinkError load() {
        String platform = platform(System.getProperty("os.name", ""), System.getProperty("os.arch", ""));
        String resource = resource(platform);
        String where;
        UnsatisfiedLinkError fromPath;
        try {
            System.loadLibrary(NAME);
            return checkVersion("java.library.path");
        } catch (UnsatisfiedLinkError e) {
            fromPath = e;
        }
        try (InputStream in = NativeLibrary.class.getResourceAsStream(resource)) {
            if (in == null) {
                return failure("zarn: no native library for platform " + platform + " (os.name "
                        + System.getProperty("os.name") + ", os.arch " + System.getProperty("os.arch")
                        + "): looked for " + System.mapLibraryName(NAME) + " in java.library.path ("
                        + System.getProperty("java.library.path") + ") and for the resource " + resource
                        + " beside zarn.Indicators; the jar is built with the natives of " + BUILT, fromPath);
            }
            String file = System.mapLibraryName(NAME);
            int dot = file.lastIndexOf('.');
            // The system's temporary folder, or zarn.tmpdir where that one forbids executing files.
            String folder = System.getProperty("zarn.tmpdir");
            String prefix = file.substring(0, dot) + "-";
            Path copy = folder == null ? Files.createTempFile(prefix, file.substring(dot))
                    : Files.createTempFile(Path.of(folder), prefix, file.substring(dot));
            where = copy.toString();
            try {
                Files.copy(in, copy, StandardCopyOption.REPLACE_EXISTING);
                System.load(copy.toAbsolutePath().toString());
            } finally {
                // A loaded library stays mapped after its file is gone, except on
                // Windows, which refuses to delete it until the process ends.
                try {
                    Files.delete(copy);
                } catch (IOException e) {
                    copy.toFile().deleteOnExit();
                }
            }
        } catch (IOException e) {
            return failure("zarn: cannot copy the native library " + resource + " out of the jar: " + e, e);
        } catch (UnsatisfiedLinkError e) {
            return failure("zarn: the native library " + resource + " for platform " + platform
                    + " does not load: " + e.getMessage(), e);
        }
        return checkVersion(resource + ", copied to " + where);
    }

    /** The loaded library must be of this jar's version. */
    private static UnsatisfiedLinkError checkVersion(String where) {
        String version = Native.engineVersion();
        if (!Indicators.VERSION.equals(version)) {
            return failure("zarn: the native library from " + where + " is version " + version
                    + ", the jar " + Indicators.VERSION, null);
        }
        loadedFrom = where;
        return null;
    }

    private static UnsatisfiedLinkError failure(String message, Throwable cause) {
        UnsatisfiedLinkError e = new UnsatisfiedLinkError(message);
        if (cause != null) e.initCause(cause);
        return e;
    }
}
