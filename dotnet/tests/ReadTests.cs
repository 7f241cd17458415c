using System.IO.Pipes;
using System.Text;
using Xunit;

namespace ZelComputerItem.Tests;

public class ReadTests
{
    [Theory]
    [MemberData(nameof(ReadCases.Names), MemberType = typeof(ReadCases))]
    public void EveryReadCaseReadsAsInTheCTests(string name)
    {
        ReadCases.Case c = ReadCases.Named(name);
        List<string> expected = Lines.Of(c.Expected);
        using var scratch = new Scratch();
        string path = scratch.File(c.Input);
        using (var list = ComputerList.Read(path))
            Assert.Equal(expected, Lines.Of(list));
        using (var list = ComputerList.FromBytes(c.Input))
            Assert.Equal(expected, Lines.Of(list));
        using (var stream = new MemoryStream(c.Input))
        using (var list = ComputerList.Read(stream))
            Assert.Equal(expected, Lines.Of(list));
        using (var image = FlatImage.Read(path))
            Assert.Equal(expected, Lines.Of(image));
    }

    [Fact]
    public void AListOfSeveralStreamBuffersReadsWhole()
    {
        // Lines across the ends of the 64 KiB buffer a file is read through,
        // and names ASCII and not, which decode by two ways.
        var expected = new List<(string Ip, string Name)>();
        var text = new StringBuilder();
        for (int i = 0; text.Length < 3 * 65536; i++)
        {
            string name = (i % 3 == 0 ? "hôte-" : "host-") + new string('x', i % 97);
            expected.Add(($"10.{i / 65536}.{i / 256 % 256}.{i % 256}", name));
            text.Append(expected[^1].Ip).Append('\t').Append(name).Append('\n');
        }
        using var scratch = new Scratch();
        string path = scratch.File(Encoding.UTF8.GetBytes(text.ToString()));
        using var list = ComputerList.Read(path);
        Assert.Equal(expected, list.Select(c => (c.Ip, c.Name)));
    }

    [Fact]
    public void AFileStreamIsReadFromItsPositionAndLeftAtItsEnd()
    {
        using var scratch = new Scratch();
        string path = scratch.File(Lines.Numbered(0, 3));
        using var file = File.OpenRead(path);
        file.Position = Lines.Numbered(0, 1).Length;
        using var list = ComputerList.Read(file);
        Assert.Equal(["host1", "host2"], list.Select(c => c.Name));
        Assert.Equal(file.Length, file.Position);
    }

    [Fact]
    public async Task APipeIsReadToItsEnd()
    {
        byte[] data = Lines.Numbered(0, 3000);
        using var server = new AnonymousPipeServerStream(PipeDirection.Out);
        using var client = new AnonymousPipeClientStream(PipeDirection.In, server.ClientSafePipeHandle);
        // More than a pipe holds: the writer must run while the read copies.
        var writer = Task.Run(() =>
        {
            server.Write(data);
            server.Dispose();
        }, TestContext.Current.CancellationToken);
        using var list = ComputerList.Read(client);
        await writer;
        Assert.Equal(3000, list.Count);
        Assert.Equal("host2999", list[2999].Name);
        Assert.False(client.CanSeek);
    }

    [Fact]
    public void AStreamThatCannotBeReadIsRefused()
    {
        using var scratch = new Scratch();
        using var writeOnly = new FileStream(Path.Combine(scratch.Folder, "w"), FileMode.Create, FileAccess.Write);
        Assert.Throws<ArgumentException>(() => ComputerList.Read(writeOnly));
        Assert.Throws<ArgumentNullException>(() => ComputerList.Read((Stream)null!));
        Assert.Throws<ArgumentNullException>(() => ComputerList.Read((string)null!));
        Assert.Throws<ArgumentNullException>(() => ComputerList.FromBytes(null!));
    }

    [Fact]
    public void NoTemporaryFileIsLeftBehind()
    {
        string[] before = Directory.GetFiles(Path.GetTempPath(), "zelcomputeritem-*");
        using (ComputerList.FromBytes(Lines.Numbered(0, 5))) { }
        using (var image = FlatImage.Read(new MemoryStream(Lines.Numbered(0, 5))))
            Assert.Equal(5, image.Count);
        Assert.Equal(before, Directory.GetFiles(Path.GetTempPath(), "zelcomputeritem-*"));
    }

    /// <summary>A stream of size bytes, all of them 0, made as they are read.</summary>
    sealed class Zeros(long size) : Stream
    {
        long left = size;
        public override bool CanRead => true;
        public override bool CanSeek => false;
        public override bool CanWrite => false;
        public override long Length => throw new NotSupportedException();
        public override long Position { get => throw new NotSupportedException(); set => throw new NotSupportedException(); }
        public override int Read(byte[] buffer, int offset, int count)
        {
            int given = (int)Math.Min(count, left);
            Array.Clear(buffer, offset, given);
            left -= given;
            return given;
        }
        public override void Flush() { }
        public override long Seek(long offset, SeekOrigin origin) => throw new NotSupportedException();
        public override void SetLength(long value) => throw new NotSupportedException();
        public override void Write(byte[] buffer, int offset, int count) => throw new NotSupportedException();
    }

    // What may never end (a device, a pipe, a stream) is read no further
    // than the largest list file, and one that holds more is refused, at once
    // rather than read for ever, and with no temporary copy left behind; one
    // that ends within it is read whole.
    [Fact]
    public async Task ASourceThatMayNeverEndIsReadNoFurtherThanAListFileCanBe()
    {
        string[] before = Directory.GetFiles(Path.GetTempPath(), "zelcomputeritem-*");
        const long past = 64L << 20;
        Assert.Throws<IOException>(() => ComputerList.Read(new Zeros(past)));
        Assert.Throws<IOException>(() => FlatImage.Read(new Zeros(past)));
        using (var within = ComputerList.Read(new Zeros(1 << 20)))
            Assert.Empty(within);
        Assert.Equal(before, Directory.GetFiles(Path.GetTempPath(), "zelcomputeritem-*"));
        if (OperatingSystem.IsWindows())
            return;
        foreach (Action read in new Action[] { () => ComputerList.Read("/dev/zero").Dispose(),
                                               () => FlatImage.Read("/dev/zero").Dispose() })
        {
            var reading = Task.Run(() => Assert.Throws<IOException>(read), TestContext.Current.CancellationToken);
            Task first = await Task.WhenAny(reading, Task.Delay(TimeSpan.FromSeconds(20), TestContext.Current.CancellationToken));
            Assert.True(first == reading, "still reading /dev/zero");
            await reading;
        }
    }

    [Fact]
    public void FilesThatCannotBeReadThrowWhatDotNetThrows()
    {
        using var scratch = new Scratch();
        Assert.Throws<FileNotFoundException>(() => ComputerList.Read(Path.Combine(scratch.Folder, "none.txt")));
        Assert.Throws<DirectoryNotFoundException>(() => ComputerList.Read(Path.Combine(scratch.Folder, "none", "x.txt")));
        Assert.Throws<UnauthorizedAccessException>(() => ComputerList.Read(scratch.Folder));
        Assert.Throws<FileNotFoundException>(() => FlatImage.Read(Path.Combine(scratch.Folder, "none.txt")));
        Assert.Throws<ArgumentException>(() => ComputerList.Read("a\0b"));
    }

    [Fact]
    public void APathWithAnyCharacterOpens()
    {
        using var scratch = new Scratch();
        string path = Path.Combine(scratch.Folder, "Überall ✓ 日本.txt");
        File.WriteAllBytes(path, "1\ta\n"u8.ToArray());
        using var list = ComputerList.Read(path);
        Assert.Equal("a", Assert.Single(list).Name);
    }

    [Fact]
    public void AnEncodingDecodesTheStringsAndTheBytesStay()
    {
        byte[] data = [.. "10.0.0.1\t"u8, 0xC9, (byte)'t', 0xE9, (byte)'\n'];
        Encoding latin = CodePagesEncodingProvider.Instance.GetEncoding(1252)!;
        using var list = ComputerList.FromBytes(data, latin);
        Computer pc = Assert.Single(list);
        Assert.Equal("Été", pc.Name);
        Assert.Equal(new byte[] { 0xC9, (byte)'t', 0xE9 }, pc.NameBytes.ToArray());
        Assert.Equal(pc, list.Find("Été"));
        using var utf8 = ComputerList.FromBytes(data);
        Assert.Equal("\uFFFDt\uFFFD", utf8[0].Name);
        Assert.Equal(new byte[] { 0xC9, (byte)'t', 0xE9 }, utf8[0].NameBytes.ToArray());
        Assert.Equal(data, utf8.ToBytes());
    }
}
