using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using Xunit;

namespace ZelComputerItem.Tests;

/// <summary>Native memory: every ZelCommon request failed in turn through the
/// suite's double gives OutOfMemoryException with nothing left behind; a list
/// not disposed is released by its finalizer; the records are the C layout.</summary>
public class MemoryTests
{
    static readonly byte[] Data = "1\ta\n2\tb\n3\tc\n"u8.ToArray();

    static long RequestsOf(Action call)
    {
        Double.Reset();
        call();
        return Double.Requests();
    }

    public static TheoryData<string, bool> Reads() => new()
    {
        { "bytes", false }, { "bytes", true }, { "path", false }, { "path", true },
        { "image", false }, { "new", false }, { "new", true },
    };

    [Theory]
    [MemberData(nameof(Reads))]
    public void EveryFailedRequestOfAReadIsAnOutOfMemoryException(string kind, bool fromThenOn)
    {
        Double.Require();
        using var scratch = new Scratch();
        string path = scratch.File(Data);
        Action read = kind switch
        {
            "bytes" => () => ComputerList.FromBytes(Data).Dispose(),
            "path" => () => ComputerList.Read(path).Dispose(),
            "image" => () => FlatImage.Read(path).Dispose(),
            _ => () => new ComputerList().Dispose(),
        };
        long live = Double.LiveBlocks();
        long requests = RequestsOf(read);
        Assert.True(requests > 0 || kind == "image");
        for (long nth = 1; nth <= requests; nth++)
        {
            Double.Reset();
            if (fromThenOn)
                Double.FailFrom(nth);
            else
                Double.FailRequest(nth);
            // An item the C reader could not make only drops its line: the
            // list fails the whole read instead, never a short list.
            Assert.Throws<OutOfMemoryException>(read);
            Assert.True(Double.Failures() >= 1);
            Assert.Equal(live, Double.LiveBlocks());
        }
        Double.Reset();
    }

    [Theory]
    [InlineData("9")]
    [InlineData("2")]
    public void AFailedAddLeavesTheListAsItWas(string ip)
    {
        Double.Require();
        using var list = ComputerList.FromBytes(Data);
        long requests = RequestsOf(() =>
        {
            using var copy = ComputerList.FromBytes(Data);
            Double.Reset();
            copy.Add(ip, "new");
            requests = Double.Requests();
        });
        Assert.True(requests > 0);
        for (long nth = 1; nth <= requests; nth++)
        {
            long live = Double.LiveBlocks();
            Double.Reset();
            Double.FailRequest(nth);
            Assert.Throws<OutOfMemoryException>(() => list.Add(ip, "new"));
            Assert.Equal(Data, list.ToBytes());
            Assert.Equal(live, Double.LiveBlocks());
        }
        Double.Reset();
    }

    [MethodImpl(MethodImplOptions.NoInlining)]
    static WeakReference Forgotten() => new(ComputerList.FromBytes(Data));

    [Fact]
    public void AListNotDisposedIsReleasedByTheFinalizer()
    {
        Double.Require();
        GC.Collect();
        GC.WaitForPendingFinalizers();
        long live = Double.LiveBlocks();
        WeakReference list = Forgotten();
        Assert.True(Double.LiveBlocks() > live);
        for (int i = 0; i < 5 && Double.LiveBlocks() != live; i++)
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
        Assert.False(list.IsAlive);
        Assert.Equal(live, Double.LiveBlocks());
    }

    [Fact]
    public void ThousandsOfReadsLeaveNothingBehind()
    {
        Double.Require();
        long live = Double.LiveBlocks();
        using var scratch = new Scratch();
        string path = scratch.File(Lines.Numbered(0, 20));
        for (int i = 0; i < 2000; i++)
        {
            using var list = ComputerList.Read(path);
            Assert.Equal("host19", list[19].Name);
        }
        Assert.Equal(live, Double.LiveBlocks());
    }

    [Fact]
    public void TheRecordsAreTheCLayout()
    {
        // ZelComputerItem.h: 8 and 16 bytes with 32-bit pointers (items at 8,
        // count at 12), 16 and 24 with 64-bit ones (items at 8, count at 16).
        bool wide = IntPtr.Size == 8;
        Assert.Equal(wide ? 16 : 8, Marshal.SizeOf<NativeItem>());
        Assert.Equal(wide ? 24 : 16, Marshal.SizeOf<NativeList>());
        Assert.Equal(8, (int)Marshal.OffsetOf<NativeList>(nameof(NativeList.Items)));
        Assert.Equal(wide ? 16 : 12, (int)Marshal.OffsetOf<NativeList>(nameof(NativeList.Count)));
        Assert.Equal(IntPtr.Size, (int)Marshal.OffsetOf<NativeItem>(nameof(NativeItem.Ip)));
        unsafe
        {
            Assert.Equal(Marshal.SizeOf<NativeList>(), sizeof(NativeList));
        }
    }

    [Fact]
    public void TheImageIsTheCLayoutAndItsBoundHolds()
    {
        using var scratch = new Scratch();
        byte[] data = "1\ta\n22\tbb\n"u8.ToArray();
        using var image = FlatImage.Read(scratch.File(data));
        int p = IntPtr.Size, h = p == 8 ? 24 : 16;
        // Header, n + 1 pointers, n records, then the texts with their NULs.
        Assert.Equal(h + p * 3 + 2 * p * 2 + "a\01\0bb\022\0".Length, image.Size);
        ReadOnlySpan<byte> bytes = image.Bytes.Span;
        Assert.Equal(2, BitConverter.ToInt32(bytes[(p == 8 ? 16 : 12)..]));
        Assert.Equal("a\01\0bb\022\0"u8.ToArray(), bytes[^10..].ToArray());
        Assert.Equal(["a", "bb"], image.Select(c => c.Name));
        Assert.Equal("bb", image.Find("22")?.Name);
        Assert.True(FlatImage.Bound(data.Length) >= image.Size);
        Assert.Equal(FlatImage.Bound(-1), FlatImage.Bound(long.MaxValue));
        // The densest file of its size fits its bound.
        byte[] dense = Enumerable.Repeat("1\ta\n"u8.ToArray(), 5000).SelectMany(x => x).ToArray();
        using var full = FlatImage.Read(new MemoryStream(dense));
        Assert.Equal(4096, full.Count);
    }
}
