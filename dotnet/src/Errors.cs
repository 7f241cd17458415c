using System;
using System.IO;

namespace ZelComputerItem
{
    /// <summary>The exceptions of a failed call.</summary>
    internal static unsafe class Errors
    {
        /// <summary>After the companion's read failed: its words, in the
        /// exception .NET's own file calls would throw.</summary>
        internal static Exception OfRead(NativeReading* reading, string? path, string what)
        {
            switch (reading->Category)
            {
                case NativeReading.Memory:
                    return new OutOfMemoryException($"{what}: not enough memory");
                case NativeReading.Library:
                    return OfFailedCode(reading->Code, what);
                default:
                    return OfErrno(reading->Code, path, Native.Words(reading->First));
            }
        }

        // errno, which the C runtimes of Linux and Windows number alike for
        // these.
        private static Exception OfErrno(int errno, string? path, string message)
        {
            switch (errno)
            {
                case 2: // ENOENT: the file, or a folder on its path
                    string? folder = path == null ? null : Path.GetDirectoryName(Path.GetFullPath(path));
                    if (folder != null && !Directory.Exists(folder))
                        return new DirectoryNotFoundException(message);
                    return new FileNotFoundException(message, path);
                case 20: // ENOTDIR
                    return new DirectoryNotFoundException(message);
                case 1: // EPERM
                case 13: // EACCES
                case 21: // EISDIR: the header refuses a folder
                    return new UnauthorizedAccessException(message);
                case 22: // EINVAL: a path holding a NUL, or one Windows cannot name
                    return new ArgumentException(message, "path");
                case 12: // ENOMEM
                    return new OutOfMemoryException(message);
                default:
                    return new IOException(message, errno);
            }
        }

        /// <summary>After a library call reported failure: ZelCommon's code, 8
        /// when it gave no block (one that set none has still run out).</summary>
        internal static Exception OfFailedCall(string what) => OfFailedCode(Native.LastError(), what);

        private static Exception OfFailedCode(int code, string what)
        {
            if (code == 0 || code == Native.NotEnoughMemory)
                return new OutOfMemoryException($"{what}: not enough memory");
            return new InvalidOperationException($"{what}: error {code}");
        }
    }
}
