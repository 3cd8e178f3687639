using System;
using System.Linq;
using System.Reflection;
using System.Runtime.Versioning;

namespace Zarn.Tests
{
    // What a plugin loader or scripting host does with the assembly: every
    // public type's members and their signatures, by reflection. A type
    // the runtime cannot find where the assembly names it throws here.
    internal static class Api
    {
        static Assembly Zarn
        {
            get { return typeof(Indicators).Assembly; }
        }

        internal static string Framework()
        {
            var attribute = (TargetFrameworkAttribute)Zarn.GetCustomAttributes(typeof(TargetFrameworkAttribute), false).FirstOrDefault();
            return attribute == null ? "no target framework" : attribute.FrameworkName;
        }

        internal static void Reflection()
        {
            // Built as for a netstandard reference: the framework attribute,
            // and netstandard of the same version the only assembly referenced.
            string framework = Framework();
            AssemblyName[] references = Zarn.GetReferencedAssemblies();
            string names = string.Join(", ", references.Select(r => r.Name + " " + r.Version));
            bool v20 = framework == ".NETStandard,Version=v2.0", v21 = framework == ".NETStandard,Version=v2.1";
            Check.True(v20 || v21, "target framework: " + framework);
            Check.True(references.Length == 1 && references[0].Name == "netstandard"
                       && references[0].Version == new Version(2, v20 ? 0 : 1, 0, 0),
                       "Zarn.Net (" + framework + ") references " + names);

            int members = 0;
            Type[] types = Zarn.GetExportedTypes();
            foreach (Type type in types)
            {
                Touch(type.BaseType);
                foreach (Type i in type.GetInterfaces()) Touch(i);
                foreach (MethodInfo m in type.GetMethods())
                {
                    Touch(m.ReturnType);
                    foreach (ParameterInfo p in m.GetParameters()) Touch(p.ParameterType);
                    foreach (Type g in m.GetGenericArguments()) foreach (Type c in g.GetGenericParameterConstraints()) Touch(c);
                    members++;
                }
                foreach (ConstructorInfo c in type.GetConstructors())
                {
                    foreach (ParameterInfo p in c.GetParameters()) Touch(p.ParameterType);
                    members++;
                }
                foreach (PropertyInfo p in type.GetProperties()) { Touch(p.PropertyType); members++; }
                foreach (FieldInfo f in type.GetFields()) { Touch(f.FieldType); members++; }
                type.GetCustomAttributes(false);
            }
            string[] expected = { "Zarn.AccelerationResult", "Zarn.AccelerationStream", "Zarn.GapException", "Zarn.Gaps",
                                  "Zarn.IQuote", "Zarn.IndicatorStream", "Zarn.Indicators", "Zarn.QuoteIndicators", "Zarn.Seed",
                                  "Zarn.VelocityResult", "Zarn.VelocityStream" };
            string found = string.Join(" ", types.Select(t => t.FullName).OrderBy(n => n, StringComparer.Ordinal));
            Check.True(found == string.Join(" ", expected), "public types: " + found);

            // By name, as a host binds a call; the span overloads only in the 2.1 assembly.
            Check.True(typeof(Indicators).GetMethod("AvgVel", new[] { typeof(float[]), typeof(int), typeof(int), typeof(Gaps),
                                                                        typeof(float), typeof(Seed) }) != null,
                       "GetMethod(\"AvgVel\", float[], ...)");
            int spans = typeof(Indicators).GetMethods().Count(m => m.GetParameters().Any(p => p.ParameterType.Name.Contains("Span")));
            Check.True(spans == (v21 ? 4 : 0), spans + " span overloads in the " + framework + " assembly");
            Console.WriteLine("reflection: " + types.Length + " public types, " + members + " members");
        }

        static void Touch(Type type)
        {
            if (type == null) return;
            // The type's own identity and its element or generic arguments.
            string name = type.FullName ?? type.Name;
            if (name.Length == 0) Check.True(false, "a type without a name");
            if (type.HasElementType) Touch(type.GetElementType());
            if (type.IsGenericType) foreach (Type a in type.GetGenericArguments()) if (!a.IsGenericParameter) Touch(a);
        }
    }
}
