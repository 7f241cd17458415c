using System.Text;
using System.Text.RegularExpressions;
using Xunit;

namespace ZelComputerItem.Tests;

public class ListTests
{
    static readonly byte[] Sample = "10.0.0.5\tPC-A\n10.0.0.6\tprinter\n10.0.0.5\tdup\n"u8.ToArray();

    [Fact]
    public void AListIsAReadOnlyListInFileOrder()
    {
        using var list = ComputerList.FromBytes(Sample);
        Assert.Equal(3, list.Count);
        Assert.Equal(["PC-A", "printer", "dup"], list.Select(c => c.Name));
        Assert.Equal("10.0.0.6\tprinter", list[1].ToString());
        Assert.Throws<ArgumentOutOfRangeException>(() => list[3]);
        Assert.Throws<ArgumentOutOfRangeException>(() => list[-1]);
    }

    [Theory]
    [InlineData("pc-a", "PC-A")]
    [InlineData("PC-A", "PC-A")]
    [InlineData("10.0.0.5", "PC-A")]
    [InlineData("10.0.0.6", "printer")]
    [InlineData("PRINTER", "printer")]
    [InlineData("10.0.0", null)]
    [InlineData("pc-a\0x", null)]
    [InlineData("", null)]
    public void FindTakesAnIpOrANameInAnyCase(string text, string? name)
    {
        using var list = ComputerList.FromBytes(Sample);
        Assert.Equal(name, list.Find(text)?.Name);
    }

    [Fact]
    public void FindIpComparesIpsOnly()
    {
        using var list = ComputerList.FromBytes(Sample);
        Assert.Equal("PC-A", list.FindIp("10.0.0.5")?.Name);
        Assert.Null(list.FindIp("PC-A"));
        Assert.Equal("printer", list.FindIp("10.0.0.6"u8)?.Name);
        Assert.Throws<ArgumentNullException>(() => list.FindIp((string)null!));
        Assert.Throws<ArgumentNullException>(() => list.Find((string)null!));
    }

    [Fact]
    public void AddAppendsOrRenamesTheFirstWithTheIp()
    {
        using var list = ComputerList.FromBytes(Sample);
        list.Add("10.0.0.9", "laptop");
        list.Add("10.0.0.5", "renamed");
        Assert.Equal("10.0.0.5\trenamed\n10.0.0.6\tprinter\n10.0.0.5\tdup\n10.0.0.9\tlaptop\n",
            Encoding.ASCII.GetString(list.ToBytes()));
        using var empty = new ComputerList();
        Assert.Empty(empty);
        empty.Add("1"u8, "a"u8);
        Assert.Equal("1\ta\n"u8.ToArray(), empty.ToBytes());
    }

    public static TheoryData<string, string, string> Refused() => new()
    {
        { "", "a", "ip" }, { "1", "", "name" },
        { "1\t2", "a", "ip" }, { "1", "a\tb", "name" }, { "1", "a\nb", "name" }, { "1\r", "a", "ip" },
        { "1", "a\0b", "name" }, { "1\0", "a", "ip" },
        // IP, TAB, name and LF: 4096 bytes, one more than a read takes.
        { "1", new string('n', 4093), "name" },
    };

    [Theory]
    [MemberData(nameof(Refused))]
    public void AddRefusesWhatAListFileCannotHoldAndLeavesTheListAsItWas(string ip, string name, string parameter)
    {
        using var list = ComputerList.FromBytes(Sample);
        var refused = Assert.Throws<ArgumentException>(() => list.Add(ip, name));
        Assert.Equal(parameter, refused.ParamName);
        Assert.Equal(Sample, list.ToBytes());
    }

    [Fact]
    public void TheLongestLineThatReadsBackIsTaken()
    {
        using var list = new ComputerList();
        list.Add("1", new string('n', 4092));
        using var back = ComputerList.FromBytes(list.ToBytes());
        Assert.Equal(list, back);
    }

    [Fact]
    public void A4097thComputerIsRefusedButARenameIsNot()
    {
        using var list = ComputerList.FromBytes(Lines.Numbered(0, 4096));
        var refused = Assert.Throws<ArgumentException>(() => list.Add("10.9.9.9", "more"));
        Assert.Contains("4096", refused.Message);
        list.Add("10.0.0.0", "renamed");
        Assert.Equal("renamed", list[0].Name);
        Assert.Equal(4096, list.Count);
    }

    [Fact]
    public void EachRefusalSaysItsOwnReason()
    {
        using var list = new ComputerList();
        Assert.StartsWith("the name holds a TAB (Parameter 'name')", Assert.Throws<ArgumentException>(() => list.Add("1", "a\tb")).Message);
        Assert.StartsWith("the IP address is empty (Parameter 'ip')", Assert.Throws<ArgumentException>(() => list.Add("", "a")).Message);
        string[] names = ["", "a\tb", "a\nb", "a\rb", "a\0b", new string('n', 4094)];
        string[] messages = names.Select(name => Assert.Throws<ArgumentException>(() => list.Add("1", name)).Message).ToArray();
        Assert.Equal(messages.Length, messages.Distinct().Count());
    }

    [Fact]
    public void TheLimitsAreTheCHeaders()
    {
        string header = File.ReadAllText(Source.File("include", "ZelComputerItem.h"));
        int Define(string name) => int.Parse(Regex.Match(header, $@"#define {name} (\d+)").Groups[1].Value);
        int[] limits = [ComputerList.MaxLineBytes, ComputerList.MaxListItems];
        Assert.Equal([Define("ZEL_MAX_LINE_BYTES"), Define("ZEL_MAX_LIST_ITEMS")], limits);
    }

    [Fact]
    public void RemoveAndRemoveIpSayWhetherOneWent()
    {
        using var list = ComputerList.FromBytes(Sample);
        Assert.False(list.RemoveIp("PC-A"));
        Assert.True(list.Remove("pc-a"));
        Assert.Equal(["printer", "dup"], list.Select(c => c.Name));
        Assert.True(list.RemoveIp("10.0.0.5"));
        Assert.False(list.RemoveIp("10.0.0.5"));
        Assert.False(list.Remove("printer\0"));
        Assert.True(list.Remove("10.0.0.6"u8));
        Assert.Empty(list);
    }

    [Fact]
    public void ComputersHandedOutOutliveEditsAndTheList()
    {
        var list = ComputerList.FromBytes(Sample);
        Computer first = list[0];
        list.Remove("PC-A");
        list.Dispose();
        Assert.Equal("PC-A", first.Name);
    }

    [Fact]
    public void EditingWhileEnumeratingThrows()
    {
        using var list = ComputerList.FromBytes(Sample);
        Assert.Throws<InvalidOperationException>(() =>
        {
            foreach (Computer c in list)
                list.Add("10.1.1.1", "new");
        });
    }

    [Fact]
    public void ADisposedListIsNeverUsed()
    {
        var list = ComputerList.FromBytes(Sample);
        list.Dispose();
        list.Dispose();
        Assert.Throws<ObjectDisposedException>(() => list.Count);
        Assert.Throws<ObjectDisposedException>(() => list[0]);
        Assert.Throws<ObjectDisposedException>(() => list.Find("pc-a"));
        Assert.Throws<ObjectDisposedException>(() => list.Add("1", "a"));
        Assert.Throws<ObjectDisposedException>(() => list.Remove("pc-a"));
        Assert.Throws<ObjectDisposedException>(() => list.ToBytes());
    }

    [Fact]
    public void WriteReplacesTheFileAndLeavesNothingBeside()
    {
        using var scratch = new Scratch();
        string path = scratch.File("old\tfile\n"u8.ToArray());
        using var list = ComputerList.FromBytes(Sample);
        list.Write(path);
        Assert.Equal(Sample, File.ReadAllBytes(path));
        Assert.Equal([path], Directory.GetFiles(scratch.Folder));
        string fresh = Path.Combine(scratch.Folder, "new.txt");
        list.Write(fresh);
        Assert.Equal(Sample, File.ReadAllBytes(fresh));
        var stream = new MemoryStream();
        list.Write(stream);
        Assert.Equal(Sample, stream.ToArray());
    }

    [Fact]
    public void AWriteThatFailsLeavesTheOldFileAndNoTemporary()
    {
        using var scratch = new Scratch();
        using var list = ComputerList.FromBytes(Sample);
        Assert.Throws<UnauthorizedAccessException>(() => list.Write(scratch.Folder));
        Assert.Throws<DirectoryNotFoundException>(() => list.Write(Path.Combine(scratch.Folder, "none", "x.txt")));
        Assert.Empty(Directory.GetFileSystemEntries(scratch.Folder));
    }

    // A name read with a CR at its end would come back without it.
    [Fact]
    public void AComputerTheFileWouldNotGiveBackIsNotWritten()
    {
        using var scratch = new Scratch();
        byte[] old = "1\ta\n"u8.ToArray();
        string path = scratch.File(old);
        using var list = ComputerList.FromBytes("10.0.0.1\tpc\r\tspare\n"u8.ToArray());
        var refused = Assert.Throws<IOException>(() => list.Write(path));
        Assert.Contains("the name holds a CR", refused.Message);
        Assert.Equal(old, File.ReadAllBytes(path));
        Assert.Equal([path], Directory.GetFiles(scratch.Folder));
    }

    [Fact]
    public void AReadOnlyFileIsRefusedAndKeptAsItWas()
    {
        using var scratch = new Scratch();
        byte[] old = "1\ta\n"u8.ToArray();
        string path = scratch.File(old);
        File.SetAttributes(path, FileAttributes.ReadOnly);
        using var list = ComputerList.FromBytes(Sample);
        var refused = Assert.Throws<UnauthorizedAccessException>(() => list.Write(path));
        Assert.Contains(Path.GetFileName(path), refused.Message);
        Assert.Equal(old, File.ReadAllBytes(path));
        Assert.Equal([path], Directory.GetFiles(scratch.Folder));
        File.SetAttributes(path, FileAttributes.Normal);
    }

    [Fact]
    [System.Runtime.Versioning.UnsupportedOSPlatform("windows")]
    public void WriteOnLinuxKeepsThePermissionBits()
    {
        if (OperatingSystem.IsWindows())
            Assert.Skip("Windows files have no permission bits");
        using var scratch = new Scratch();
        string path = scratch.File("1\ta\n"u8.ToArray());
        File.SetUnixFileMode(path, UnixFileMode.UserRead | UnixFileMode.UserWrite | UnixFileMode.GroupRead);
        using var list = ComputerList.FromBytes(Sample);
        list.Write(path);
        Assert.Equal(UnixFileMode.UserRead | UnixFileMode.UserWrite | UnixFileMode.GroupRead, File.GetUnixFileMode(path));
    }
}
