using System.Diagnostics;
using System.Runtime.InteropServices;
using Xunit;

namespace ZelComputerItem.Tests;

/// <summary>A stop that .NET itself ends a process with (SIGTERM; Ctrl-C's
/// SIGINT too, but the test runner handles that one) in the middle of a
/// Write(path), held in its fsync by the call shim for a few seconds, in a
/// process of its own: the write is done first, whole, with no new file
/// left beside it, and then the process ends as the stop ends one.</summary>
public class StopTests
{
    [DllImport("libc", SetLastError = true)]
    static extern int kill(int pid, int signal);

    const string ChildMethod = "ZelComputerItem.Tests.StopTests.WritesTheFileItIsGiven";

    [Fact]
    public void AStopDuringAWriteWaitsForItAndLeavesNoNewFile()
    {
        const int signal = 15;
        string? shim = Environment.GetEnvironmentVariable("ZEL_CALL_SHIM");
        Assert.SkipWhen(OperatingSystem.IsWindows() || string.IsNullOrEmpty(shim), "needs the call shim (Linux)");
        Assert.SkipWhen(Ignored(signal), $"signal {signal} is ignored here, and so in a process started from here");
        using var scratch = new Scratch();
        byte[] old = "1\told\n"u8.ToArray();
        string path = scratch.File(old);
        var start = new ProcessStartInfo(Environment.ProcessPath!, "-method " + ChildMethod)
        {
            RedirectStandardOutput = true,
            RedirectStandardError = true,
        };
        start.Environment["ZEL_WRITE_TO"] = path;
        start.Environment["LD_PRELOAD"] = shim;
        start.Environment["ZEL_FAIL"] = "stall-fsync";
        start.Environment["ZEL_STALL_SECONDS"] = "3";
        // No debugger pipes of the runtime's, which a process ended by a
        // signal leaves in the temporary folder.
        start.Environment["DOTNET_EnableDiagnostics"] = "0";
        using var child = Process.Start(start)!;
        var waited = Stopwatch.StartNew();
        while (Directory.GetFiles(scratch.Folder, ".zel*").Length == 0 && waited.Elapsed < TimeSpan.FromSeconds(20) && !child.HasExited)
            Thread.Sleep(20);
        Assert.NotEmpty(Directory.GetFiles(scratch.Folder, ".zel*"));
        Assert.Equal(0, kill(child.Id, signal));
        Assert.True(child.WaitForExit(20000), "still running after the stop");
        Assert.Equal(128 + signal, child.ExitCode);
        Assert.Equal("10.0.2.2\tnew\n"u8.ToArray(), File.ReadAllBytes(path));
        Assert.Equal([path], Directory.GetFiles(scratch.Folder));
    }

    // Whether this process ignores the signal (SigIgn, a mask from bit 0 for
    // signal 1).
    static bool Ignored(int signal)
    {
        foreach (string line in File.ReadLines("/proc/self/status"))
            if (line.StartsWith("SigIgn:"))
                return ((Convert.ToUInt64(line.Substring(7).Trim(), 16) >> (signal - 1)) & 1) != 0;
        return false;
    }

    [Fact]
    public void WritesTheFileItIsGiven()
    {
        string? path = Environment.GetEnvironmentVariable("ZEL_WRITE_TO");
        Assert.SkipWhen(string.IsNullOrEmpty(path), "run in a process of its own by AStopDuringAWriteWaitsForItAndLeavesNoNewFile");
        using var list = ComputerList.FromBytes("10.0.2.2\tnew\n"u8.ToArray());
        list.Write(path);
    }
}
