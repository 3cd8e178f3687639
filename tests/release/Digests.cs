// A .NET consumer of the Zarn package: reflection over every public type of
// Zarn.Net (as plugin loaders and scripting hosts bind), then the golden
// digests of the S&P 500 closes through Indicators.AvgVel and AvgAcc.
// Usage: Digests.exe <sp500-2000.csv> <sp500_digests.csv>
using System;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Reflection;

static class Digests
{
    static ulong Fnv(float[] values)
    {
        ulong h = 0xCBF29CE484222325UL;
        foreach (float v in values)
            foreach (byte b in BitConverter.GetBytes(v))
                h = (h ^ b) * 0x100000001B3UL;
        return h;
    }

    static int Main(string[] args)
    {
        Assembly zarn = typeof(Zarn.Indicators).Assembly;
        int members = 0;
        foreach (Type t in zarn.GetExportedTypes())
            foreach (MethodInfo m in t.GetMethods())
                members += 1 + m.GetParameters().Length;
        MethodInfo vel = typeof(Zarn.Indicators).GetMethods()
            .First(m => m.Name == "AvgVel" && m.GetParameters()[0].ParameterType == typeof(float[]));
        Console.WriteLine("reflection: " + zarn.GetExportedTypes().Length + " public types, " + members + " methods and parameters");

        float[] closes = File.ReadLines(args[0]).Skip(1).Where(l => l.Length > 0)
            .Select(l => (float)double.Parse(l.Split(',')[4], CultureInfo.InvariantCulture)).ToArray();
        int passed = 0, failed = 0;
        foreach (string line in File.ReadLines(args[1]).Skip(1).Where(l => l.Length > 0))
        {
            string[] f = line.Split(',');
            int length = int.Parse(f[0]), smooth = int.Parse(f[1]);
            if (length < 1 || smooth < 1) continue;  // refused by the .NET API, as by the engine
            // The library's marker where a bar has no value, as the digests were made.
            float[] v = (float[])vel.Invoke(null, new object[] { closes, length, smooth, Zarn.Gaps.Propagate,
                                                                 Zarn.Indicators.EmptyValue, Zarn.Seed.Value });
            float[] a = Zarn.Indicators.AvgAcc(closes, length, smooth, Zarn.Gaps.Propagate, Zarn.Indicators.EmptyValue);
            if (Fnv(v).ToString("x16") == f[2] && Fnv(a).ToString("x16") == f[3]) passed++;
            else { failed++; Console.WriteLine("length " + length + " smooth " + smooth + ": digests differ"); }
        }
        Console.WriteLine(passed + " passed, " + failed + " failed");
        return failed == 0 && passed > 0 ? 0 : 1;
    }
}
