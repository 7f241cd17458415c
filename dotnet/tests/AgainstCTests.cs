using Xunit;

namespace ZelComputerItem.Tests;

/// <summary>On random inputs, the list reads, finds and edits exactly as the C
/// functions called directly do, and writes the lines of the C list.</summary>
public unsafe class AgainstCTests
{
    static readonly byte[] Alphabet = "\t\t\t\n\r\0ab.AB \xE9\xC9"u8.ToArray();

    static byte[] RandomInput(Random random)
    {
        var bytes = new List<byte>();
        for (int line = random.Next(0, 600); line > 0; line--)
        {
            if (random.NextDouble() < 0.01) // longer than one read
            {
                bytes.AddRange("L\t"u8.ToArray());
                for (int n = random.Next(4090, 4100); n > 0; n--)
                    bytes.Add("xX\t\r"u8[random.Next(4)]);
            }
            for (int n = random.Next(0, 30); n > 0; n--)
                bytes.Add(Alphabet[random.Next(Alphabet.Length)]);
            bytes.Add((byte)'\n');
        }
        return bytes.ToArray();
    }

    /// <summary>A list read by ZelCreateComputerList itself.</summary>
    sealed class CList : IDisposable
    {
        public IntPtr List;

        public CList(byte[] data, Scratch scratch)
        {
            IntPtr stream = CRuntime.OpenForReading(scratch.File(data));
            try
            {
                Native.ClearLastError();
                Assert.Equal(1, Native.CreateComputerList(stream, out List));
            }
            finally
            {
                CRuntime.Close(stream);
            }
        }

        NativeList* Record => (NativeList*)List;

        public List<string> Computers()
        {
            var pairs = new List<(byte[], byte[])>();
            for (int i = 0; i < Record->Count; i++)
            {
                NativeItem* item = ((NativeItem**)Record->Items)[i];
                pairs.Add((Texts.Copy(item->Ip), Texts.Copy(item->Name)));
            }
            return Lines.Of(pairs);
        }

        /// <summary>Each item's IP address, a TAB, its name and an LF, made
        /// here from the C list's own items.</summary>
        public byte[] FileBytes()
        {
            var bytes = new List<byte>();
            for (int i = 0; i < Record->Count; i++)
            {
                NativeItem* item = ((NativeItem**)Record->Items)[i];
                bytes.AddRange([.. Texts.Copy(item->Ip), (byte)'\t', .. Texts.Copy(item->Name), (byte)'\n']);
            }
            return bytes.ToArray();
        }

        public int Find(byte[] text, bool similar)
        {
            fixed (byte* c = (byte[])[.. text, 0])
                return similar
                    ? Native.FindItemSimilar(c, Record->Items, Record->Count)
                    : Native.FindItemEqualIp(c, Record->Items, Record->Count);
        }

        public void Add(byte[] ip, byte[] name)
        {
            fixed (byte* cIp = (byte[])[.. ip, 0])
            fixed (byte* cName = (byte[])[.. name, 0])
                Assert.Equal(1, Native.Add(List, cName, cIp));
        }

        public void Remove(byte[] text, bool similar)
        {
            fixed (byte* c = (byte[])[.. text, 0])
                Assert.Equal(1, similar ? Native.RemoveComputerItem2(List, c) : Native.RemoveComputerItem(List, c, c));
        }

        public void Dispose() => Native.ZelDeleteComputerList(ref List);
    }

    public static TheoryData<int> Seeds() => new(Enumerable.Range(0, 30));

    [Theory]
    [MemberData(nameof(Seeds))]
    public void RandomInputsReadFindAndEditAsInC(int seed)
    {
        var random = new Random(seed);
        byte[] data = RandomInput(random);
        using var scratch = new Scratch();
        using var c = new CList(data, scratch);
        using var list = ComputerList.FromBytes(data);
        Assert.Equal(c.Computers(), Lines.Of(list));
        using (var image = FlatImage.Read(scratch.File(data)))
            Assert.Equal(c.Computers(), Lines.Of(image));

        var texts = list.Take(20).SelectMany(x => new[] { x.IpBytes.ToArray(), x.NameBytes.ToArray() })
            .Concat(["ab"u8.ToArray(), "AB"u8.ToArray(), [0xE9], "\t"u8.ToArray()]).ToList();
        foreach (byte[] text in texts)
        {
            foreach (bool similar in new[] { true, false })
            {
                int at = c.Find(text, similar);
                Computer? found = similar ? list.Find(text) : list.FindIp(text);
                Assert.Equal(at < 0 ? null : list[at], found);
            }
        }

        // Edits: the same on both sides, where the list takes them.
        for (int step = 0; step < 60; step++)
        {
            byte[] text = texts[random.Next(texts.Count)];
            byte[] other = texts[random.Next(texts.Count)];
            switch (random.Next(3))
            {
                case 0:
                    try
                    {
                        list.Add(text, other);
                    }
                    catch (ArgumentException)
                    {
                        continue;
                    }
                    c.Add(text, other);
                    break;
                case 1:
                    Assert.Equal(c.Find(text, true) >= 0, list.Remove(text));
                    c.Remove(text, true);
                    break;
                default:
                    Assert.Equal(c.Find(text, false) >= 0, list.RemoveIp(text));
                    c.Remove(text, false);
                    break;
            }
            Assert.Equal(c.Computers(), Lines.Of(list));
        }

        // Every way of writing gives the C list's lines; a write to a path,
        // only of a list whose file gives it back (else nothing).
        byte[] lines = c.FileBytes();
        Assert.Equal(lines, list.ToBytes());
        var stream = new MemoryStream();
        list.Write(stream);
        Assert.Equal(lines, stream.ToArray());
        string written = Path.Combine(scratch.Folder, "written.txt");
        if (list.All(ReadsBack))
        {
            list.Write(written);
            Assert.Equal(lines, File.ReadAllBytes(written));
        }
        else
        {
            Assert.Throws<IOException>(() => list.Write(written));
            Assert.False(File.Exists(written));
        }
        byte[] keptLines = list.Where(ReadsBack)
            .SelectMany(x => (byte[])[.. x.IpBytes.Span, (byte)'\t', .. x.NameBytes.Span, (byte)'\n']).ToArray();
        using var kept = ComputerList.FromBytes(keptLines);
        kept.Write(written);
        Assert.Equal(keptLines, File.ReadAllBytes(written));
    }

    // What the list's file gives back as it is: what check_computer takes.
    static bool ReadsBack(Computer computer)
    {
        fixed (byte* ip = computer.IpBytes.Span)
        fixed (byte* name = computer.NameBytes.Span)
            return Native.CheckComputer(ip, computer.IpBytes.Length, name, computer.NameBytes.Length, 0) == 0;
    }
}
