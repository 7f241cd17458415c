using System;
using System.IO;

namespace ZelComputerItem
{
    /// <summary>A read, from a file, a stream or bytes in memory, through the
    /// companion module: the library reads the bytes, and the list survey
    /// looks at the very bytes it took for the lines it did not keep as
    /// written.</summary>
    /// <remarks>Nothing is read twice, so no writer can change a file between
    /// the library's read and the survey's: the companion reads a file's bytes
    /// once, opened by the C++ header's open_binary (which refuses a folder
    /// and a path holding a NUL), and the library reads them from memory.
    /// Being built with the library's own toolchain, the companion opens and
    /// reads through the C runtime the library was built against, the one
    /// whose FILE* the library takes. A Stream, from its position, is read
    /// into memory first; it may never end (a pipe), so no more of it is read
    /// than the largest list file, and one that holds more is refused.</remarks>
    internal static unsafe class Source
    {
        internal static Reading OfFile(string path, int flags, string what)
        {
            if (path is null)
                throw new ArgumentNullException(nameof(path));
            // .NET's rule for a path, as File.Open's: the C library would
            // take an empty one for a missing file.
            if (path.Length == 0)
                throw new ArgumentException("the path is empty", nameof(path));
            return Read(path, default, flags, what);
        }

        internal static Reading OfStream(System.IO.Stream stream, int flags, string what)
        {
            if (stream is null)
                throw new ArgumentNullException(nameof(stream));
            if (!stream.CanRead)
                throw new ArgumentException("the stream cannot be read", nameof(stream));
            byte[] bytes = Bounded(stream, out int length);
            return Read(null, new ReadOnlySpan<byte>(bytes, 0, length), flags | Native.MayNeverEnd, what);
        }

        internal static Reading OfBytes(ReadOnlySpan<byte> bytes, int flags, string what) =>
            Read(null, bytes, flags, what);

        private static Reading Read(string? path, ReadOnlySpan<byte> bytes, int flags, string what)
        {
            NativeReading reading;
            if (!Native.Read(path, bytes, flags, &reading))
                throw Errors.OfRead(&reading, path, what);
            return new Reading(&reading);
        }

        // The largest list file and one byte more, which shows there is more.
        private static readonly int MostBytes = checked((int)Native.MaxListFileBytes() + 1);

        // A stream's bytes from its position, up to MostBytes: at once where
        // its length is known, else in blocks that double.
        private static byte[] Bounded(System.IO.Stream stream, out int length)
        {
            int size = 65536;
            if (stream.CanSeek)
            {
                try
                {
                    size = (int)Math.Min(Math.Max(stream.Length - stream.Position, 0) + 1, MostBytes);
                }
                catch (NotSupportedException)
                {
                }
            }
            byte[] bytes = new byte[size];
            length = 0;
            for (;;)
            {
                if (length == bytes.Length)
                {
                    if (length == MostBytes)
                        return bytes;
                    Array.Resize(ref bytes, (int)Math.Min(2L * bytes.Length, MostBytes));
                }
                int got = stream.Read(bytes, length, bytes.Length - length);
                if (got <= 0)
                    return bytes;
                length += got;
            }
        }
    }

    /// <summary>What a read made (a native list or image, the caller's to
    /// release) and what it did not keep as written.</summary>
    internal readonly unsafe struct Reading
    {
        internal readonly IntPtr List;
        internal readonly IntPtr Image;
        internal readonly IntPtr ImageData;
        internal readonly int ImageSize;
        internal readonly DroppedLines? Dropped;

        internal Reading(NativeReading* reading)
        {
            List = reading->List;
            Image = reading->Image;
            ImageData = reading->ImageData;
            ImageSize = reading->ImageSize;
            Dropped = reading->LostLines == 0 ? null
                : new DroppedLines(reading->LostLines, reading->FirstLine, Native.Words(reading->Kind),
                    Native.Words(reading->First), Native.Words(reading->Words));
        }
    }
}
