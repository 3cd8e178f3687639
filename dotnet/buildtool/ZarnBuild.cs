// The two steps of dotnet/build that mcs and nuget 2.8 cannot do:
//
//   ZarnBuild.exe retarget IN.dll OUT.dll FACADE.dll
//     IN.dll, compiled by mcs against Mono's framework assemblies, with
//     every type it uses taken from the netstandard facade FACADE.dll
//     instead (the version of the facade: 2.0.0.0 or 2.1.0.0), as a
//     compiler given the netstandard reference writes it. A type the
//     facade does not forward is not in that netstandard: an error.
//   ZarnBuild.exe pack NUSPEC FOLDER OUT.nupkg
//     the package: the nuspec and every file under FOLDER, with the parts
//     a package reader expects ([Content_Types].xml, _rels/.rels, the core
//     properties), entries in ordinal order, their times SOURCE_DATE_EPOCH
//     (else now).
using System;
using System.Collections.Generic;
using System.IO;
using System.IO.Compression;
using System.Linq;
using System.Security;
using System.Text;
using System.Xml.Linq;
using Mono.Cecil;

static class ZarnBuild
{
    static int Main(string[] args)
    {
        try
        {
            if (args.Length == 4 && args[0] == "retarget") return Retarget(args[1], args[2], args[3]);
            if (args.Length == 4 && args[0] == "pack") return Pack(args[1], args[2], args[3]);
        }
        catch (Exception e)
        {
            Console.Error.WriteLine("ZarnBuild: " + e.Message);
            return 1;
        }
        Console.Error.WriteLine("usage: ZarnBuild.exe retarget IN.dll OUT.dll FACADE.dll | pack NUSPEC FOLDER OUT.nupkg");
        return 2;
    }

    static readonly HashSet<string> Framework = new HashSet<string> { "mscorlib", "System", "System.Core" };

    static int Retarget(string input, string output, string facadePath)
    {
        ModuleDefinition facade = ModuleDefinition.ReadModule(facadePath);
        var forwarded = new HashSet<string>(facade.ExportedTypes.Where(t => t.DeclaringType == null).Select(t => t.FullName));
        AssemblyNameDefinition name = facade.Assembly.Name;
        var netstandard = new AssemblyNameReference(name.Name, name.Version) { PublicKeyToken = name.PublicKeyToken };

        var module = ModuleDefinition.ReadModule(input, new ReaderParameters { InMemory = true });
        var missing = new List<string>();
        foreach (TypeReference type in module.GetTypeReferences())
        {
            // A nested type's scope is the type it is nested in.
            if (type.DeclaringType != null) continue;
            var scope = type.Scope as AssemblyNameReference;
            if (scope == null || !Framework.Contains(scope.Name)) continue;
            if (forwarded.Contains(type.FullName)) type.Scope = netstandard;
            else missing.Add(type.FullName + " (from " + scope.Name + ")");
        }
        // Types named in attribute blobs are written by name and assembly.
        foreach (CustomAttribute attribute in AllAttributes(module))
            foreach (CustomAttributeArgument argument in attribute.ConstructorArguments
                         .Concat(attribute.Properties.Select(p => p.Argument)).Concat(attribute.Fields.Select(f => f.Argument)))
                if (argument.Value is TypeReference)
                    missing.Add("a type argument of the attribute " + attribute.AttributeType.FullName);
        if (missing.Count > 0)
        {
            Console.Error.WriteLine("ZarnBuild: " + input + " uses what netstandard " + name.Version + " lacks:");
            foreach (string m in missing.Distinct().OrderBy(m => m, StringComparer.Ordinal)) Console.Error.WriteLine("  " + m);
            return 1;
        }
        module.AssemblyReferences.Add(netstandard);
        foreach (AssemblyNameReference old in module.AssemblyReferences.Where(r => Framework.Contains(r.Name)).ToList())
            module.AssemblyReferences.Remove(old);
        module.Write(output, new WriterParameters { DeterministicMvid = true });
        return 0;
    }

    static IEnumerable<CustomAttribute> AllAttributes(ModuleDefinition module)
    {
        var providers = new List<ICustomAttributeProvider> { module.Assembly, module };
        foreach (TypeDefinition type in module.GetTypes())
        {
            providers.Add(type);
            providers.AddRange(type.Methods);
            providers.AddRange(type.Methods.SelectMany(m => m.Parameters));
            providers.AddRange(type.Methods.Select(m => m.MethodReturnType));
            providers.AddRange(type.Fields);
            providers.AddRange(type.Properties);
            providers.AddRange(type.Events);
            providers.AddRange(type.GenericParameters);
        }
        return providers.Where(p => p.HasCustomAttributes).SelectMany(p => p.CustomAttributes);
    }

    // ---- the package

    static int Pack(string nuspecPath, string folder, string output)
    {
        XDocument nuspec = XDocument.Load(nuspecPath);
        XElement metadata = nuspec.Root.Elements().First(e => e.Name.LocalName == "metadata");
        Func<string, string> field = key =>
        {
            XElement e = metadata.Elements().FirstOrDefault(x => x.Name.LocalName == key);
            return e == null ? "" : e.Value;
        };
        string id = field("id");
        if (id.Length == 0 || field("version").Length == 0) throw new Exception(nuspecPath + ": no id or version");

        DateTimeOffset time = DateTimeOffset.UtcNow;
        string epoch = Environment.GetEnvironmentVariable("SOURCE_DATE_EPOCH");
        if (!string.IsNullOrEmpty(epoch))
            time = new DateTimeOffset(1970, 1, 1, 0, 0, 0, TimeSpan.Zero).AddSeconds(long.Parse(epoch));

        var entries = new SortedDictionary<string, byte[]>(StringComparer.Ordinal);
        string root = Path.GetFullPath(folder).TrimEnd(Path.DirectorySeparatorChar) + Path.DirectorySeparatorChar;
        foreach (string file in Directory.GetFiles(root, "*", SearchOption.AllDirectories))
            entries[file.Substring(root.Length).Replace(Path.DirectorySeparatorChar, '/')] = File.ReadAllBytes(file);
        string manifest = id + ".nuspec";
        entries[manifest] = File.ReadAllBytes(nuspecPath);

        // The core properties under a name that follows from the manifest.
        uint hash = 2166136261;
        foreach (byte b in entries[manifest]) hash = (hash ^ b) * 16777619;
        string properties = "package/services/metadata/core-properties/" + hash.ToString("x8") + ".psmdcp";
        entries[properties] = Utf8(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><coreProperties xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
            + "xmlns:dcterms=\"http://purl.org/dc/terms/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            + "xmlns=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\">"
            + "<dc:creator>" + Xml(field("authors")) + "</dc:creator><dc:description>" + Xml(field("description"))
            + "</dc:description><dc:identifier>" + Xml(id) + "</dc:identifier><version>" + Xml(field("version"))
            + "</version><keywords>" + Xml(field("tags")) + "</keywords><dc:title>" + Xml(field("title"))
            + "</dc:title><lastModifiedBy>dotnet/build</lastModifiedBy></coreProperties>");
        entries["_rels/.rels"] = Utf8(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            + "<Relationship Type=\"http://schemas.microsoft.com/packaging/2010/07/manifest\" Target=\"/" + manifest + "\" Id=\"R1\" />"
            + "<Relationship Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"/"
            + properties + "\" Id=\"R2\" /></Relationships>");
        var types = new StringBuilder("<?xml version=\"1.0\" encoding=\"utf-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">");
        foreach (string extension in entries.Keys.Select(Extension).Distinct().OrderBy(e => e, StringComparer.Ordinal))
        {
            string type = extension == "rels" ? "application/vnd.openxmlformats-package.relationships+xml"
                        : extension == "psmdcp" ? "application/vnd.openxmlformats-package.core-properties+xml"
                        : "application/octet";
            types.Append("<Default Extension=\"" + Xml(extension) + "\" ContentType=\"" + type + "\" />");
        }
        entries["[Content_Types].xml"] = Utf8(types.Append("</Types>").ToString());

        string temporary = output + ".tmp";
        using (var stream = new FileStream(temporary, FileMode.Create))
        using (var zip = new ZipArchive(stream, ZipArchiveMode.Create))
        {
            foreach (KeyValuePair<string, byte[]> entry in entries)
            {
                ZipArchiveEntry e = zip.CreateEntry(entry.Key, CompressionLevel.Optimal);
                e.LastWriteTime = time;
                using (Stream s = e.Open()) s.Write(entry.Value, 0, entry.Value.Length);
            }
        }
        File.Delete(output);
        File.Move(temporary, output);
        return 0;
    }

    static string Extension(string path)
    {
        string file = path.Substring(path.LastIndexOf('/') + 1);
        int dot = file.LastIndexOf('.');
        return dot < 0 ? file : file.Substring(dot + 1);
    }

    static byte[] Utf8(string text)
    {
        return new UTF8Encoding(false).GetBytes(text);
    }

    static string Xml(string text)
    {
        return SecurityElement.Escape(text);
    }
}
