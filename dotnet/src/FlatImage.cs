using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace ZelComputerItem
{
    /// <summary>A list file laid out as one flat image (ZelText2BinComputerList):
    /// a list record, its item pointers, its records and texts, in one block of
    /// native memory that never moves, so the image's own addresses stay right.</summary>
    /// <remarks>Dispose it; one not disposed is released by its finalizer.</remarks>
    public sealed unsafe class FlatImage : IReadOnlyList<Computer>, IDisposable
    {
        private readonly Block _block;
        private readonly int _size;
        private Texts.Snapshot? _snapshot;

        private FlatImage(Block block, int size, Encoding encoding)
        {
            _block = block;
            _size = size;
            Encoding = encoding;
        }

        /// <summary>A capacity with which ZelText2BinComputerList always succeeds on
        /// a stream of at most <paramref name="fileSize"/> bytes, for this process's
        /// pointer width: the C++ header's flat_image_bound, ZEL_FLAT_IMAGE_BOUND
        /// (its comment in ZelComputerItem.h gives the reasoning). A negative
        /// size counts as the largest.</summary>
        public static int Bound(long fileSize) => (int)Native.FlatImageBound(fileSize);

        /// <summary>Lays a list file out as an image, sized from its length.</summary>
        /// <param name="path">the file's path</param>
        /// <param name="encoding">the encoding of its texts; null for UTF-8</param>
        /// <exception cref="FileNotFoundException">no such file</exception>
        /// <exception cref="IOException">the file cannot be read, or grew while read, or it is not a
        /// regular file and holds more than the largest list file</exception>
        /// <exception cref="OutOfMemoryException">no memory for the image, or ZelCommon gave no block</exception>
        public static FlatImage Read(string path, Encoding? encoding = null)
        {
            using Source source = Source.OfFile(path);
            return LayOut(source, encoding);
        }

        /// <summary>Lays a stream, from its position to its end, out as an image
        /// (its bytes copied to a temporary file first, as ComputerList.Read does).</summary>
        /// <exception cref="ArgumentNullException"><paramref name="stream"/> is null</exception>
        /// <exception cref="IOException">the stream fails, or holds more than the largest list file</exception>
        /// <exception cref="OutOfMemoryException">no memory for the image</exception>
        public static FlatImage Read(Stream stream, Encoding? encoding = null)
        {
            using Source source = Source.OfStream(stream);
            return LayOut(source, encoding);
        }

        private static FlatImage LayOut(Source source, Encoding? encoding)
        {
            int capacity = Bound(source.Length);
            var block = new Block(capacity);
            try
            {
                int size = capacity;
                if (Native.Text2Bin(source.Stream, (void*)block.DangerousGetHandle(), ref size) == 0)
                {
                    if (Native.LastError() == Native.InsufficientBuffer)
                        throw new IOException("the file grew while it was read");
                    throw Errors.OfFailedCall("FlatImage.Read");
                }
                Exception? dropped = Errors.OfDropped(source, "FlatImage.Read");
                if (dropped != null)
                    throw dropped;
                return new FlatImage(block, size, encoding ?? Texts.Utf8);
            }
            catch
            {
                block.Dispose();
                throw;
            }
        }

        /// <summary>The encoding of the image's strings.</summary>
        public Encoding Encoding { get; }

        /// <summary>The image's bytes (a copy), as the library laid them out: the
        /// record's reserved words and padding are 0; its addresses are those of
        /// the native block.</summary>
        public ReadOnlyMemory<byte> Bytes
        {
            get
            {
                using var lease = Lease();
                return new ReadOnlySpan<byte>(lease.List, _size).ToArray();
            }
        }

        /// <summary>The bytes the image uses.</summary>
        public int Size => _size;

        /// <summary>The number of computers.</summary>
        public int Count
        {
            get
            {
                using var lease = Lease();
                return lease.List->Count;
            }
        }

        /// <summary>The computer at <paramref name="index"/>.</summary>
        /// <exception cref="ArgumentOutOfRangeException">no computer there</exception>
        public Computer this[int index]
        {
            get
            {
                if (_block.IsClosed)
                    throw new ObjectDisposedException(nameof(FlatImage));
                if (_snapshot == null)
                {
                    using var lease = Lease();
                    _snapshot = new Texts.Snapshot(lease.List->Items, lease.List->Count, Encoding);
                }
                if ((uint)index >= (uint)_snapshot.Count)
                    throw new ArgumentOutOfRangeException(nameof(index));
                return _snapshot[index];
            }
        }

        /// <summary>The first computer with this IP address (ZelFindItem_EqualIP), or null.</summary>
        public Computer? FindIp(string ip) => Find(Texts.Encode(ip, Encoding, nameof(ip)), similar: false);

        /// <summary>The first computer with this IP address or, in any case of A to Z,
        /// this name (ZelFindItem_Similar), or null.</summary>
        public Computer? Find(string ipOrName) => Find(Texts.Encode(ipOrName, Encoding, nameof(ipOrName)), similar: true);

        private Computer? Find(byte[] text, bool similar)
        {
            int found;
            using (var lease = Lease())
            {
                if (Array.IndexOf(text, (byte)0) >= 0)
                    return null;
                using var c = new Texts.CText(text);
                found = similar
                    ? Native.FindItemSimilar(c.Pointer, lease.List->Items, lease.List->Count)
                    : Native.FindItemEqualIp(c.Pointer, lease.List->Items, lease.List->Count);
            }
            return found < 0 ? null : this[found];
        }

        /// <summary>The computers in order.</summary>
        public IEnumerator<Computer> GetEnumerator()
        {
            int count = Count;
            for (int i = 0; i < count; i++)
                yield return this[i];
        }

        IEnumerator IEnumerable.GetEnumerator() => GetEnumerator();

        /// <summary>Releases the image's memory.</summary>
        public void Dispose() => _block.Dispose();

        private Lease Lease() => new Lease(_block, nameof(FlatImage));

        // Native memory, aligned for the records, its header zeroed.
        private sealed class Block : SafeHandle
        {
            internal Block(int size) : base(IntPtr.Zero, true)
            {
                SetHandle(Marshal.AllocHGlobal(size));
                new Span<byte>((void*)handle, sizeof(NativeList)).Clear();
            }

            public override bool IsInvalid => handle == IntPtr.Zero;

            protected override bool ReleaseHandle()
            {
                Marshal.FreeHGlobal(handle);
                return true;
            }
        }
    }
}
