using System;
using System.IO;

namespace ZelComputerItem
{
    /// <summary>What the library reads: a C-runtime FILE* on a file of the
    /// caller's, or on a temporary copy of a stream's or an array's bytes.</summary>
    /// <remarks>A FILE* can only come from the C runtime the library was built
    /// against, and no .NET stream is one. So the bytes of a Stream (from its
    /// position to its end: a FileStream, a MemoryStream, a pipe alike, up to
    /// the largest list file) or of an array are first written to a new file
    /// in the temporary folder, which that runtime then opens; the file is
    /// removed when the read ends, and only a process killed meanwhile leaves
    /// it behind. A file that is not a regular one is read up to the same
    /// bound.</remarks>
    internal sealed class Source : IDisposable
    {
        internal CFile Stream { get; }
        internal long Length { get; }
        internal string? Path { get; }
        private readonly string? _temporary;

        private Source(CFile stream, long length, string? path, string? temporary)
        {
            Stream = stream;
            Length = length;
            Path = path;
            _temporary = temporary;
        }

        internal static Source OfFile(string path)
        {
            if (path is null)
                throw new ArgumentNullException(nameof(path));
            if (path.Length == 0 || path.IndexOf('\0') >= 0)
                throw new ArgumentException("an empty path, or one holding a NUL", nameof(path));
            // Some C libraries open a folder and fail only on reading it: one
            // answer for all.
            if (Directory.Exists(path))
                throw new UnauthorizedAccessException($"cannot read {path}: it is a folder");
            CFile opened = Native.OpenFile(path, out int error);
            if (opened.IsInvalid)
                throw Errors.OfOpen(error, path);
            // What is not a regular file (a device, a pipe) may never end: the
            // C++ header's rule reads a copy of it, up to the largest list file.
            CFile stream = Native.ListSource(opened, path, out long length, out int code, out string why);
            if (stream.IsInvalid)
                throw new IOException(why, code);
            return new Source(stream, length, path, null);
        }

        internal static Source OfStream(System.IO.Stream stream)
        {
            if (stream is null)
                throw new ArgumentNullException(nameof(stream));
            if (!stream.CanRead)
                throw new ArgumentException("the stream cannot be read", nameof(stream));
            return OfCopy(target => CopyBounded(stream, target));
        }

        // A stream may never end: no more of it is copied than the largest
        // list file (the C++ header's bound), and one that holds more is
        // refused.
        private static readonly long MaxBytes = Native.MaxListFileBytes();

        private static void CopyBounded(System.IO.Stream from, FileStream to)
        {
            byte[] block = new byte[81920];
            long copied = 0;
            for (int got; (got = from.Read(block, 0, (int)Math.Min(block.Length, MaxBytes + 1 - copied))) > 0;)
            {
                copied += got;
                if (copied > MaxBytes)
                    throw new IOException($"cannot read the stream: larger than {MaxBytes} bytes, more than a list file can be");
                to.Write(block, 0, got);
            }
        }

        internal static Source OfBytes(ReadOnlySpan<byte> bytes)
        {
            byte[] copy = bytes.ToArray();
            return OfCopy(target => target.Write(copy, 0, copy.Length));
        }

        private static Source OfCopy(Action<FileStream> fill)
        {
            string temporary = System.IO.Path.Combine(System.IO.Path.GetTempPath(),
                "zelcomputeritem-" + Guid.NewGuid().ToString("N") + ".tmp");
            long length;
            try
            {
                using (var target = new FileStream(temporary, FileMode.CreateNew, FileAccess.Write, FileShare.Read))
                {
                    fill(target);
                    length = target.Length;
                }
                CFile stream = Native.OpenFile(temporary, out int error);
                if (stream.IsInvalid)
                    throw Errors.OfOpen(error, temporary);
                return new Source(stream, length, null, temporary);
            }
            catch
            {
                File.Delete(temporary);
                throw;
            }
        }

        public void Dispose()
        {
            Stream.Dispose();
            if (_temporary != null)
                File.Delete(_temporary);
        }
    }

    /// <summary>The exceptions of a failed call.</summary>
    internal static class Errors
    {
        internal static Exception OfOpen(int error, string path)
        {
            string why = $"cannot open {path}";
            if (Native.OnWindows)
            {
                switch (error)
                {
                    case 2: return new FileNotFoundException(why + ": no such file", path);
                    case 3: return new DirectoryNotFoundException(why + ": no such folder");
                    case 5: return new UnauthorizedAccessException(why + ": access denied");
                    default: return new IOException($"{why}: Windows error {error}", error);
                }
            }
            switch (error)
            {
                case 2: // ENOENT
                    string? folder = System.IO.Path.GetDirectoryName(System.IO.Path.GetFullPath(path));
                    if (folder != null && !Directory.Exists(folder))
                        return new DirectoryNotFoundException(why + ": no such folder");
                    return new FileNotFoundException(why + ": no such file", path);
                case 20: // ENOTDIR
                    return new DirectoryNotFoundException(why + ": a part of the path is not a folder");
                case 1: // EPERM
                case 13: // EACCES
                    return new UnauthorizedAccessException(why + ": permission denied");
                default:
                    return new IOException($"{why}: errno {error}", error);
            }
        }

        /// <summary>After a read that made its list or image: what fails it, or
        /// null. The reader stops at a read error as at the end, and skips a
        /// line whose item it could not make: either fails the whole read.</summary>
        internal static Exception? OfDropped(Source source, string what)
        {
            if (Native.StreamFailed(source.Stream))
                return new IOException(source.Path != null ? $"cannot read {source.Path}" : "cannot read the stream");
            if (Native.LastError() == Native.NotEnoughMemory)
                return new OutOfMemoryException($"{what}: not enough memory");
            return null;
        }

        /// <summary>After a library call reported failure: ZelCommon's code, 8
        /// when it gave no block (one that set none has still run out).</summary>
        internal static Exception OfFailedCall(string what)
        {
            int code = Native.LastError();
            if (code == 0 || code == Native.NotEnoughMemory)
                return new OutOfMemoryException($"{what}: not enough memory");
            return new InvalidOperationException($"{what}: error {code}");
        }
    }
}
