using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;
using System.Text.RegularExpressions;
using Xunit;

// One double for the whole process: its counters are shared.
[assembly: CollectionBehavior(CollectionBehavior.CollectionPerAssembly)]

namespace ZelComputerItem.Tests;

/// <summary>The source tree: ZEL_SOURCE_DIR, or the folder above the program
/// that holds tests/read_cases.txt.</summary>
static class Source
{
    public static readonly string Root = Find();

    static string Find()
    {
        string? named = Environment.GetEnvironmentVariable("ZEL_SOURCE_DIR");
        if (!string.IsNullOrEmpty(named))
            return named;
        for (var at = new DirectoryInfo(AppContext.BaseDirectory); at != null; at = at.Parent)
            if (System.IO.File.Exists(Path.Combine(at.FullName, "tests", "read_cases.txt")))
                return at.FullName;
        throw new InvalidOperationException("no source tree above " + AppContext.BaseDirectory + ": set ZEL_SOURCE_DIR");
    }

    public static string File(params string[] parts) => Path.Combine(Root, Path.Combine(parts));
}

/// <summary>The read cases the C tests read (tests/read_cases.txt, its
/// format described there).</summary>
static class ReadCases
{
    public record Case(string Name, byte[] Input, List<(byte[] Ip, byte[] Name)> Expected)
    {
        public override string ToString() => Name;
    }

    public static readonly IReadOnlyList<Case> All = Parse(System.IO.File.ReadAllBytes(Source.File("tests", "read_cases.txt")));

    public static IEnumerable<object[]> Names()
    {
        foreach (Case c in All)
            yield return new object[] { c.Name };
    }

    public static Case Named(string name) => All.Single(c => c.Name == name);

    static List<Case> Parse(byte[] file)
    {
        var cases = new List<Case>();
        foreach (byte[] line in Split(file, (byte)'\n'))
        {
            if (StartsWith(line, "== "))
                cases.Add(new Case(Encoding.UTF8.GetString(line, 3, line.Length - 3), Array.Empty<byte>(), new()));
            else if ((StartsWith(line, "in ") || line.AsSpan().SequenceEqual("in"u8)) && cases.Count > 0)
                cases[^1] = cases[^1] with { Input = [.. cases[^1].Input, .. Unescape(line.AsSpan(Math.Min(3, line.Length)))] };
            else if (StartsWith(line, "out ") && cases.Count > 0)
            {
                byte[] pair = Unescape(line.AsSpan(4));
                int tab = Array.IndexOf(pair, (byte)'\t');
                cases[^1].Expected.Add((pair[..tab], pair[(tab + 1)..]));
            }
        }
        Assert.NotEmpty(cases);
        return cases;
    }

    static bool StartsWith(byte[] line, string prefix) => line.AsSpan().StartsWith(Encoding.ASCII.GetBytes(prefix));

    static IEnumerable<byte[]> Split(byte[] bytes, byte separator)
    {
        int start = 0;
        for (int i = 0; i <= bytes.Length; i++)
            if (i == bytes.Length || bytes[i] == separator)
            {
                yield return bytes[start..i];
                start = i + 1;
            }
    }

    /// <summary>\t \n \r \0 \\ \xHH, and \{N}C for the byte C N times.</summary>
    public static byte[] Unescape(ReadOnlySpan<byte> text)
    {
        var output = new List<byte>();
        for (int i = 0; i < text.Length; i++)
        {
            if (text[i] != '\\' || i + 1 == text.Length)
            {
                output.Add(text[i]);
                continue;
            }
            byte next = text[++i];
            switch ((char)next)
            {
                case 't': output.Add((byte)'\t'); break;
                case 'n': output.Add((byte)'\n'); break;
                case 'r': output.Add((byte)'\r'); break;
                case '0': output.Add(0); break;
                case 'x':
                    output.Add(Convert.ToByte(Encoding.ASCII.GetString(text.Slice(i + 1, 2)), 16));
                    i += 2;
                    break;
                case '{':
                    int close = text.Slice(i).IndexOf((byte)'}') + i;
                    int times = int.Parse(Encoding.ASCII.GetString(text[(i + 1)..close]));
                    output.AddRange(Enumerable.Repeat(text[close + 1], times));
                    i = close + 1;
                    break;
                default: output.Add(next); break;
            }
        }
        return output.ToArray();
    }
}

/// <summary>The suite's ZelCommon double, where the library loaded it in
/// place of ZelCommon: its counters and switches.</summary>
static unsafe class Double
{
    static readonly delegate* unmanaged[Cdecl]<void> reset;
    static readonly delegate* unmanaged[Cdecl]<nint> requests, liveBlocks, failures;
    static readonly delegate* unmanaged[Cdecl]<nint, void> failRequest, failFrom;

    public static readonly bool Loaded;

    static Double()
    {
        // The library loads ZelCommon; this finds the same module.
        using (new ComputerList()) { }
        string name = OperatingSystem.IsWindows() ? "ZelCommon.dll" : "libZelCommon.so.1";
        if (!NativeLibrary.TryLoad(name, typeof(ComputerList).Assembly, null, out nint module) ||
            !NativeLibrary.TryGetExport(module, "ZelDoubleLiveBlocks", out nint live))
        {
            if (Environment.GetEnvironmentVariable("ZEL_COMMON_DOUBLE") == "1")
                throw new InvalidOperationException("ZEL_COMMON_DOUBLE=1, but the library loaded the shipped ZelCommon");
            return;
        }
        // long: 32 bits on Windows, pointer-sized on Linux.
        liveBlocks = (delegate* unmanaged[Cdecl]<nint>)live;
        reset = (delegate* unmanaged[Cdecl]<void>)NativeLibrary.GetExport(module, "ZelDoubleReset");
        requests = (delegate* unmanaged[Cdecl]<nint>)NativeLibrary.GetExport(module, "ZelDoubleRequests");
        failures = (delegate* unmanaged[Cdecl]<nint>)NativeLibrary.GetExport(module, "ZelDoubleFailures");
        failRequest = (delegate* unmanaged[Cdecl]<nint, void>)NativeLibrary.GetExport(module, "ZelDoubleFailRequest");
        failFrom = (delegate* unmanaged[Cdecl]<nint, void>)NativeLibrary.GetExport(module, "ZelDoubleFailFrom");
        Loaded = true;
    }

    static long Long(nint value) => OperatingSystem.IsWindows() ? (int)value : value;

    public static void Require() => Assert.SkipUnless(Loaded, "needs the suite's ZelCommon double in place of ZelCommon");
    public static void Reset() => reset();
    public static long Requests() => Long(requests());
    public static long LiveBlocks() => Long(liveBlocks());
    public static long Failures() => Long(failures());
    public static void FailRequest(long nth) => failRequest((nint)nth);
    public static void FailFrom(long nth) => failFrom((nint)nth);
}

/// <summary>A folder of the test's own, removed afterwards.</summary>
sealed class Scratch : IDisposable
{
    public readonly string Folder = Directory.CreateTempSubdirectory("zel-dotnet-").FullName;
    int files;

    public string File(byte[] data)
    {
        string path = Path.Combine(Folder, $"list{++files}.txt");
        System.IO.File.WriteAllBytes(path, data);
        return path;
    }

    public void Dispose() => Directory.Delete(Folder, recursive: true);
}

static class Lines
{
    /// <summary>Lines start to stop - 1 of a list file, as the C tests number them.</summary>
    public static byte[] Numbered(int start, int stop)
    {
        var text = new StringBuilder();
        for (int i = start; i < stop; i++)
            text.Append($"10.0.{i / 256}.{i % 256}\thost{i}\n");
        return Encoding.ASCII.GetBytes(text.ToString());
    }

    /// <summary>Each computer as "IP TAB name", the bytes in hex.</summary>
    public static List<string> Of(IEnumerable<Computer> computers) =>
        computers.Select(c => Pair(c.IpBytes.Span, c.NameBytes.Span)).ToList();

    public static List<string> Of(IEnumerable<(byte[] Ip, byte[] Name)> pairs) =>
        pairs.Select(p => Pair(p.Ip, p.Name)).ToList();

    public static string Pair(ReadOnlySpan<byte> ip, ReadOnlySpan<byte> name) =>
        Convert.ToHexString(ip) + "\t" + Convert.ToHexString(name);
}

/// <summary>A FILE* of the C runtime the library was built against (libc's;
/// on Windows the Universal C Runtime's), for calling the C functions
/// directly.</summary>
static unsafe class CRuntime
{
    [DllImport("libc.so.6", EntryPoint = "fopen", CallingConvention = CallingConvention.Cdecl)]
    static extern IntPtr LinuxOpen(byte[] path, byte[] mode);

    [DllImport("libc.so.6", EntryPoint = "fclose", CallingConvention = CallingConvention.Cdecl)]
    static extern int LinuxClose(IntPtr stream);

    [DllImport("ucrtbase.dll", EntryPoint = "_wfopen", CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Unicode)]
    static extern IntPtr WindowsOpen(string path, string mode);

    [DllImport("ucrtbase.dll", EntryPoint = "fclose", CallingConvention = CallingConvention.Cdecl)]
    static extern int WindowsClose(IntPtr stream);

    public static IntPtr OpenForReading(string path)
    {
        IntPtr stream = OperatingSystem.IsWindows()
            ? WindowsOpen(path, "rb")
            : LinuxOpen([.. Encoding.UTF8.GetBytes(path), 0], "rb\0"u8.ToArray());
        Assert.NotEqual(IntPtr.Zero, stream);
        return stream;
    }

    public static void Close(IntPtr stream) =>
        Assert.Equal(0, OperatingSystem.IsWindows() ? WindowsClose(stream) : LinuxClose(stream));
}
