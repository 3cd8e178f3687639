package zarn;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** Finding the native library: the platform's name, the jar, java.library.path, and a platform without one. */
class LoadingTest {
    @ParameterizedTest
    @CsvSource({
        "Linux, amd64, linux-x86-64",
        "Linux, aarch64, linux-aarch64",
        "Windows 10, x86, win32-x86",
        "Windows Server 2022, amd64, win32-x86-64",
        "Mac OS X, aarch64, darwin-aarch64",
        "FreeBSD, i386, freebsd-x86",
        "Linux, ppc64le, linux-ppc64le",
    })
    void platformNames(String osName, String osArch, String platform) {
        assertEquals(platform, NativeLibrary.platform(osName, osArch));
    }

    @Test
    void fromTheJarResource(@TempDir Path empty, @TempDir Path copies) {
        Support.Run run = Support.probe(null, List.of("-Djava.library.path=" + empty, "-Dzarn.tmpdir=" + copies),
                "load");
        assertEquals(0, run.status(), run.output());
        assertTrue(run.output().contains("loaded from /zarn/native/linux-x86-64/libzarn_jni.so, copied to " + copies
                + "/libzarn_jni-"), run.output());
        String copy = run.output().replaceAll("(?s).*copied to (\\S+).*", "$1");
        assertTrue(!Files.exists(Path.of(copy)), "the temporary copy is deleted once loaded: " + copy);
    }

    @Test
    void fromJavaLibraryPathFirst() {
        Path folder = Path.of(System.getProperty("zarn.build"), "default/java/natives/zarn/native/linux-x86-64");
        Support.Run run = Support.probe(null, List.of("-Djava.library.path=" + folder), "load");
        assertEquals(0, run.status(), run.output());
        assertTrue(run.output().contains("loaded from java.library.path"), run.output());
    }

    /** A platform the jar has no library for: UnsatisfiedLinkError naming it and what was looked for, every time. */
    @Test
    void aPlatformWithoutNatives(@TempDir Path empty) {
        List<String> options = new ArrayList<>(List.of("-Dos.arch=sparcv9", "-Djava.library.path=" + empty));
        Support.Run run = Support.probe(null, options, "load");
        assertEquals(3, run.status(), run.output());
        String out = run.output();
        for (String part : new String[] {"no native library for platform linux-sparcv9", "os.arch sparcv9",
            "libzarn_jni.so in java.library.path (" + empty + ")", "the resource /zarn/native/linux-sparcv9/libzarn_jni.so",
            "linux-x86-64, linux-aarch64, win32-x86, win32-x86-64", "again: true"}) {
            assertTrue(out.contains(part), "no '" + part + "' in: " + out);
        }
    }
}
