using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using System.Text;

namespace ZelComputerItem
{
    /// <summary>A list of computers read from a list file (one
    /// <c>IP address&lt;TAB&gt;name</c> line per computer), found and edited
    /// exactly as the ZelComputerItem library does: the list is the library's
    /// own, and every lookup and edit is its call.</summary>
    /// <remarks>
    /// <para>The list holds native memory: dispose it. A list that is not
    /// disposed is released by its finalizer; a disposed one throws
    /// <see cref="ObjectDisposedException"/>.</para>
    /// <para>Texts: the file's bytes are never guessed at. Strings are encoded
    /// and decoded with the list's <see cref="Encoding"/>, UTF-8 unless another
    /// is given; every text argument also has an overload taking bytes, and
    /// <see cref="Computer.IpBytes"/> and <see cref="Computer.NameBytes"/> give
    /// the bytes back.</para>
    /// <para>Threads: a list must not be edited while another thread uses it.</para>
    /// </remarks>
    public sealed unsafe class ComputerList : IReadOnlyList<Computer>, IDisposable
    {
        /// <summary>The most computers one read gives (ZEL_MAX_LIST_ITEMS).</summary>
        public const int MaxListItems = ListRules.MaxListItems;

        /// <summary>The most bytes of a line one read takes (ZEL_MAX_LINE_BYTES):
        /// a longer line is read as several.</summary>
        public const int MaxLineBytes = ListRules.MaxLineBytes;

        private readonly ListHandle _handle;
        // The computers of the list as it is, made on first use.
        private Texts.Snapshot? _snapshot;
        private int _version;

        private ComputerList(ListHandle handle, Encoding? encoding)
        {
            _handle = handle;
            Encoding = encoding ?? Texts.Utf8;
        }

        /// <summary>An empty list, ready for <see cref="Add(string, string)"/>.</summary>
        /// <param name="encoding">the encoding of its strings; null for UTF-8</param>
        /// <exception cref="OutOfMemoryException">ZelCommon gave no block</exception>
        public ComputerList(Encoding? encoding = null) : this(NewHandle(), encoding) { }

        private static ListHandle NewHandle()
        {
            IntPtr list = Native.NewList();
            if (list == IntPtr.Zero)
                throw Errors.OfFailedCall("ComputerList");
            return new ListHandle(list);
        }

        /// <summary>The encoding of the list's strings, and of the strings it is
        /// given (UTF-8 unless another was given: its decoding turns a byte that
        /// does not decode into U+FFFD; its encoding refuses a lone surrogate).</summary>
        public Encoding Encoding { get; }

        /// <summary>Reads a list file (up to <see cref="MaxListItems"/> computers),
        /// opened in binary mode through the C runtime the library uses.</summary>
        /// <param name="path">the file's path</param>
        /// <param name="encoding">the encoding of its texts; null for UTF-8</param>
        /// <exception cref="ArgumentNullException"><paramref name="path"/> is null</exception>
        /// <exception cref="ArgumentException">an empty path, or one holding a NUL</exception>
        /// <exception cref="FileNotFoundException">no such file</exception>
        /// <exception cref="DirectoryNotFoundException">no such folder</exception>
        /// <exception cref="UnauthorizedAccessException">no permission, or a folder</exception>
        /// <exception cref="IOException">the file cannot be opened or read (HResult: errno, or the Windows code),
        /// or it is not a regular file (a device, a pipe) and holds more than the largest list file, 16781312 bytes</exception>
        /// <exception cref="OutOfMemoryException">ZelCommon gave no block: nothing is left allocated</exception>
        public static ComputerList Read(string path, Encoding? encoding = null)
        {
            using Source source = Source.OfFile(path);
            return ReadFrom(source, encoding);
        }

        /// <summary>Reads a list from a stream's position to its end (a file, a
        /// <see cref="MemoryStream"/>, a pipe: any readable stream). Its bytes
        /// are copied to a temporary file first, which the library's C runtime
        /// opens and which is removed afterwards; the stream is left at its end.</summary>
        /// <param name="stream">the stream</param>
        /// <param name="encoding">the encoding of its texts; null for UTF-8</param>
        /// <exception cref="ArgumentNullException"><paramref name="stream"/> is null</exception>
        /// <exception cref="ArgumentException">the stream cannot be read</exception>
        /// <exception cref="IOException">the stream or the temporary file fails, or the stream holds
        /// more than the largest list file, 16781312 bytes</exception>
        /// <exception cref="OutOfMemoryException">ZelCommon gave no block</exception>
        public static ComputerList Read(Stream stream, Encoding? encoding = null)
        {
            using Source source = Source.OfStream(stream);
            return ReadFrom(source, encoding);
        }

        /// <summary>Reads a list from a list file's bytes (as <see cref="Read(Stream, Encoding)"/>).</summary>
        /// <param name="bytes">the bytes</param>
        /// <param name="encoding">the encoding of its texts; null for UTF-8</param>
        /// <exception cref="OutOfMemoryException">ZelCommon gave no block</exception>
        public static ComputerList Parse(ReadOnlySpan<byte> bytes, Encoding? encoding = null)
        {
            using Source source = Source.OfBytes(bytes);
            return ReadFrom(source, encoding);
        }

        /// <summary>Reads a list from a list file's bytes.</summary>
        /// <param name="bytes">the bytes</param>
        /// <param name="encoding">the encoding of its texts; null for UTF-8</param>
        /// <exception cref="ArgumentNullException"><paramref name="bytes"/> is null</exception>
        /// <exception cref="OutOfMemoryException">ZelCommon gave no block</exception>
        public static ComputerList FromBytes(byte[] bytes, Encoding? encoding = null)
        {
            if (bytes is null)
                throw new ArgumentNullException(nameof(bytes));
            return Parse(bytes, encoding);
        }

        private static ComputerList ReadFrom(Source source, Encoding? encoding)
        {
            if (Native.CreateList(source.Stream, out IntPtr made) == 0)
                throw Errors.OfFailedCall("ComputerList.Read");
            var list = new ComputerList(new ListHandle(made), encoding);
            Exception? dropped = Errors.OfDropped(source, "ComputerList.Read");
            if (dropped != null)
            {
                list.Dispose();
                throw dropped;
            }
            return list;
        }

        /// <summary>The number of computers.</summary>
        /// <exception cref="ObjectDisposedException">the list is disposed</exception>
        public int Count
        {
            get
            {
                using var lease = Lease();
                return lease.List->Count;
            }
        }

        /// <summary>The computer at <paramref name="index"/>, in file or insertion order.</summary>
        /// <exception cref="ArgumentOutOfRangeException">no computer there</exception>
        /// <exception cref="ObjectDisposedException">the list is disposed</exception>
        public Computer this[int index]
        {
            get
            {
                Texts.Snapshot snapshot = Snapshot();
                if ((uint)index >= (uint)snapshot.Count)
                    throw new ArgumentOutOfRangeException(nameof(index));
                return snapshot[index];
            }
        }

        private Texts.Snapshot Snapshot()
        {
            if (_handle.IsClosed)
                throw new ObjectDisposedException(nameof(ComputerList));
            if (_snapshot == null)
            {
                using var lease = Lease();
                _snapshot = new Texts.Snapshot(lease.List->Items, lease.List->Count, Encoding);
            }
            return _snapshot;
        }

        /// <summary>The first computer with this IP address, byte for byte
        /// (ZelFindItem_EqualIP), or null.</summary>
        /// <exception cref="ArgumentNullException"><paramref name="ip"/> is null</exception>
        public Computer? FindIp(string ip) => FindIp(Texts.Encode(ip, Encoding, nameof(ip)));

        /// <summary>The first computer with this IP address (bytes), or null.</summary>
        public Computer? FindIp(ReadOnlySpan<byte> ip) => Find(ip, similar: false);

        /// <summary>The first computer whose IP address is this text byte for byte,
        /// or whose name is this text when A to Z are taken as a to z (no other
        /// letter is folded): ZelFindItem_Similar. Null when none is.</summary>
        /// <exception cref="ArgumentNullException"><paramref name="ipOrName"/> is null</exception>
        public Computer? Find(string ipOrName) => Find(Texts.Encode(ipOrName, Encoding, nameof(ipOrName)));

        /// <summary>As <see cref="Find(string)"/>, for a text's bytes.</summary>
        public Computer? Find(ReadOnlySpan<byte> ipOrName) => Find(ipOrName, similar: true);

        private Computer? Find(ReadOnlySpan<byte> text, bool similar)
        {
            int found = IndexOf(text, similar);
            return found < 0 ? null : this[found];
        }

        private int IndexOf(ReadOnlySpan<byte> text, bool similar)
        {
            using var lease = Lease();
            // A text with a NUL inside is not one the library can be given.
            if (text.IndexOf((byte)0) >= 0)
                return -1;
            using var c = new Texts.CText(text);
            return similar
                ? Native.FindItemSimilar(c.Pointer, lease.List->Items, lease.List->Count)
                : Native.FindItemEqualIp(c.Pointer, lease.List->Items, lease.List->Count);
        }

        /// <summary>Adds a computer, or renames the first one with this IP address
        /// (ZelAddComputerItem). A call that throws leaves the list as it was.</summary>
        /// <param name="ip">its IP address</param>
        /// <param name="name">its name</param>
        /// <exception cref="ArgumentNullException">a text is null</exception>
        /// <exception cref="ArgumentException">a text the list cannot hold: an empty one, one
        /// holding a NUL, TAB, CR or LF, a line longer than <see cref="MaxLineBytes"/>, or a
        /// computer past <see cref="MaxListItems"/></exception>
        /// <exception cref="OutOfMemoryException">ZelCommon gave no block</exception>
        public void Add(string ip, string name) =>
            Add(Texts.Encode(ip, Encoding, nameof(ip)), Texts.Encode(name, Encoding, nameof(name)));

        /// <summary>As <see cref="Add(string, string)"/>, for the texts' bytes.</summary>
        public void Add(ReadOnlySpan<byte> ip, ReadOnlySpan<byte> name)
        {
            using var lease = Lease();
            bool adds = ip.IsEmpty || ip.IndexOf((byte)0) >= 0 || IndexOf(ip, similar: false) < 0;
            ListRules.CheckAdd(ip, name, lease.List->Count, adds);
            using var cIp = new Texts.CText(ip);
            using var cName = new Texts.CText(name);
            if (Native.Add((IntPtr)lease.List, cName.Pointer, cIp.Pointer) == 0)
                throw Errors.OfFailedCall("ComputerList.Add");
            Changed();
        }

        /// <summary>Removes the first computer with this IP address
        /// (ZelRemoveComputerItem); true if one went.</summary>
        /// <exception cref="ArgumentNullException"><paramref name="ip"/> is null</exception>
        public bool RemoveIp(string ip) => RemoveIp(Texts.Encode(ip, Encoding, nameof(ip)));

        /// <summary>As <see cref="RemoveIp(string)"/>, for the text's bytes.</summary>
        public bool RemoveIp(ReadOnlySpan<byte> ip) => Remove(ip, similar: false);

        /// <summary>Removes the first computer that <see cref="Find(string)"/> finds
        /// (ZelRemoveComputerItem2); true if one went.</summary>
        /// <exception cref="ArgumentNullException"><paramref name="ipOrName"/> is null</exception>
        public bool Remove(string ipOrName) => Remove(Texts.Encode(ipOrName, Encoding, nameof(ipOrName)));

        /// <summary>As <see cref="Remove(string)"/>, for the text's bytes.</summary>
        public bool Remove(ReadOnlySpan<byte> ipOrName) => Remove(ipOrName, similar: true);

        private bool Remove(ReadOnlySpan<byte> text, bool similar)
        {
            using var lease = Lease();
            if (text.IndexOf((byte)0) >= 0)
                return false;
            int before = lease.List->Count;
            using var c = new Texts.CText(text);
            if (similar)
                Native.RemoveComputerItem2((IntPtr)lease.List, c.Pointer);
            else
                Native.RemoveComputerItem((IntPtr)lease.List, c.Pointer, c.Pointer);
            if (lease.List->Count == before)
                return false;
            Changed();
            return true;
        }

        private void Changed()
        {
            _snapshot = null;
            _version++;
        }

        /// <summary>The list as its file holds it: each computer's IP address, a
        /// TAB, its name and an LF.</summary>
        /// <exception cref="ObjectDisposedException">the list is disposed</exception>
        public byte[] ToBytes()
        {
            using var lease = Lease();
            return ListFile.Format(lease.List->Items, lease.List->Count);
        }

        /// <summary>Writes <see cref="ToBytes"/> to a stream at its position, and
        /// flushes it.</summary>
        /// <exception cref="ArgumentNullException"><paramref name="stream"/> is null</exception>
        /// <exception cref="IOException">the stream fails; what was written stays</exception>
        public void Write(Stream stream)
        {
            if (stream is null)
                throw new ArgumentNullException(nameof(stream));
            byte[] bytes = ToBytes();
            stream.Write(bytes, 0, bytes.Length);
            stream.Flush();
        }

        /// <summary>Replaces a file with the list, at once, through the file
        /// transaction the C++ interface's write(path) and the zelcomputers tool
        /// use: the file is locked, the list written to a new file beside it
        /// that gets the old one's owner, group, ACL and mode, flushed to the
        /// disk and renamed over <paramref name="path"/>. A reader sees the old
        /// file or the new one, never a part; a failure leaves the old file as
        /// it was and no new one. A missing file is made.</summary>
        /// <exception cref="ArgumentNullException"><paramref name="path"/> is null</exception>
        /// <exception cref="ArgumentException">an empty path, or one holding a NUL</exception>
        /// <exception cref="UnauthorizedAccessException">no permission, or the path is not a regular file of one link</exception>
        /// <exception cref="DirectoryNotFoundException">no such folder</exception>
        /// <exception cref="IOException">the list holds a computer whose line the file would not give
        /// back as it is (a name read with a CR at its end), the new file cannot be written or renamed (a full disk),
        /// another edit held the lock, or the file changed meanwhile</exception>
        public void Write(string path)
        {
            if (path is null)
                throw new ArgumentNullException(nameof(path));
            using var lease = Lease();
            ListFile.Replace((IntPtr)lease.List, path);
        }

        /// <summary>The computers in order. Editing the list while enumerating
        /// throws <see cref="InvalidOperationException"/>.</summary>
        /// <exception cref="ObjectDisposedException">the list is disposed</exception>
        public Enumerator GetEnumerator() => new Enumerator(this);

        IEnumerator<Computer> IEnumerable<Computer>.GetEnumerator() => GetEnumerator();

        IEnumerator IEnumerable.GetEnumerator() => GetEnumerator();

        /// <summary>Goes through a list's computers, as a List&lt;T&gt;'s enumerator does.</summary>
        public struct Enumerator : IEnumerator<Computer>
        {
            private readonly ComputerList _list;
            private readonly Texts.Snapshot _snapshot;
            private readonly int _version;
            private int _index;

            internal Enumerator(ComputerList list)
            {
                _list = list;
                _snapshot = list.Snapshot();
                _version = list._version;
                _index = -1;
            }

            /// <summary>The computer at the enumerator's position.</summary>
            public Computer Current => _snapshot[_index];

            object IEnumerator.Current => Current;

            /// <summary>Moves to the next computer; false past the last.</summary>
            /// <exception cref="InvalidOperationException">the list changed</exception>
            public bool MoveNext()
            {
                if (_version != _list._version)
                    throw new InvalidOperationException("the list changed during the enumeration");
                return ++_index < _snapshot.Count;
            }

            /// <summary>Back before the first computer.</summary>
            public void Reset() => _index = -1;

            /// <summary>Nothing to release.</summary>
            public void Dispose() { }
        }

        /// <summary>Releases the list (ZelDeleteComputerList); a second call does nothing.</summary>
        public void Dispose() => _handle.Dispose();

        private Lease Lease() => new Lease(_handle, nameof(ComputerList));
    }
}
