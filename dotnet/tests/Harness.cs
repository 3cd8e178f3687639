using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Text;

namespace Zarn.Tests
{
    // A plain harness: every check counts, failures say what and where,
    // the last line is "N passed, N failed".
    internal static class Check
    {
        internal static int Passed, Failed;
        static string group = "";

        internal static void Group(string name, Action body)
        {
            group = name;
            try { body(); }
            catch (Exception e) { Fail("unexpected " + e.GetType().Name + ": " + e.Message + "\n" + e.StackTrace); }
        }

        internal static void True(bool ok, string what)
        {
            if (ok) Passed++;
            else Fail(what);
        }

        static void Fail(string what)
        {
            Failed++;
            Console.WriteLine("FAILED: " + group + ": " + what);
        }

        internal static int Bits(float v)
        {
            return BitConverter.ToInt32(BitConverter.GetBytes(v), 0);
        }

        internal static string Show(float[] values)
        {
            var s = new StringBuilder();
            foreach (float v in values)
                s.Append(s.Length == 0 ? "" : ",").Append(v.ToString("R", CultureInfo.InvariantCulture))
                 .Append("/0x").Append(Bits(v).ToString("X8"));
            return s.ToString();
        }

        // Bit for bit, NaNs included; a long series shown from its first difference.
        internal static void Same(float[] expected, float[] actual, string what)
        {
            int first = 0;
            while (first < expected.Length && first < actual.Length && Bits(expected[first]) == Bits(actual[first])) first++;
            bool ok = expected.Length == actual.Length && first == expected.Length;
            if (ok || expected.Length + actual.Length <= 40)
            {
                True(ok, what + ": expected " + Show(expected) + ", got " + Show(actual));
                return;
            }
            Func<float[], string> part = v => Show(v.Skip(first).Take(5).ToArray());
            True(false, what + ": " + expected.Length + " values expected, " + actual.Length + " got, the first difference at "
                        + first + ": expected " + part(expected) + " ..., got " + part(actual) + " ...");
        }

        // The exception type and the argument it names.
        internal static void Throws<T>(string what, string paramName, Action action, Action<T> more = null)
            where T : Exception
        {
            try
            {
                action();
                True(false, what + ": no " + typeof(T).Name);
            }
            catch (T e)
            {
                bool exact = e.GetType() == typeof(T);
                var argument = (Exception)e as ArgumentException;
                string name = argument != null ? argument.ParamName : null;
                True(exact && name == paramName, what + ": expected " + typeof(T).Name + " for '" + paramName
                     + "', got " + e.GetType().Name + " for '" + name + "': " + e.Message);
                if (more != null) more(e);
            }
            catch (Exception e)
            {
                True(false, what + ": expected " + typeof(T).Name + ", got " + e.GetType().Name + ": " + e.Message);
            }
        }
    }

    // The golden digests and the series they are of.
    internal static class Golden
    {
        internal struct Row
        {
            internal int Length, Smooth;
            internal ulong Vel, Acc;
        }

        internal static List<Row> Digests(string path)
        {
            var rows = new List<Row>();
            string[] lines = File.ReadAllLines(path);
            if (lines.Length < 2 || lines[0].Trim() != "length,smooth,avg_vel,avg_acc")
                throw new FormatException(path + ": not a digests file");
            for (int i = 1; i < lines.Length; i++)
            {
                if (lines[i].Trim().Length == 0) continue;
                string[] f = lines[i].Split(',');
                rows.Add(new Row {
                    Length = int.Parse(f[0], CultureInfo.InvariantCulture),
                    Smooth = int.Parse(f[1], CultureInfo.InvariantCulture),
                    Vel = ulong.Parse(f[2], NumberStyles.HexNumber, CultureInfo.InvariantCulture),
                    Acc = ulong.Parse(f[3], NumberStyles.HexNumber, CultureInfo.InvariantCulture),
                });
            }
            return rows;
        }

        // The close column, each close parsed to double and rounded to binary32.
        internal static float[] Closes(string path)
        {
            string[] lines = File.ReadAllLines(path);
            int column = Array.IndexOf(lines[0].Trim().Split(','), "close");
            if (column < 0) throw new FormatException(path + ": no close column");
            var closes = new List<float>();
            for (int i = 1; i < lines.Length; i++)
                if (lines[i].Trim().Length > 0)
                    closes.Add((float)double.Parse(lines[i].Split(',')[column], CultureInfo.InvariantCulture));
            return closes.ToArray();
        }

        // FNV-1a 64 over the little-endian bytes of the bit patterns.
        internal static ulong Digest(float[] values)
        {
            ulong h = 0xCBF29CE484222325UL;
            foreach (float v in values)
            {
                uint bits = (uint)Check.Bits(v);
                for (int b = 0; b < 4; b++)
                {
                    h ^= (bits >> (8 * b)) & 0xFF;
                    h *= 0x100000001B3UL;
                }
            }
            return h;
        }
    }
}
