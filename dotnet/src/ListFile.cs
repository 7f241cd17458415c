using System;
using System.IO;
#if NET6_0_OR_GREATER
using System.Runtime.InteropServices;
using System.Threading;
#endif

namespace ZelComputerItem
{
    /// <summary>A list as its file holds it, and the replacement of a file.</summary>
    internal static unsafe class ListFile
    {
        /// <summary>Each computer's IP address, a TAB, its name and an LF: what
        /// the C++ interface's write writes.</summary>
        internal static byte[] Format(IntPtr items, int count)
        {
            var lines = new byte[count][];
            long size = 0;
            for (int i = 0; i < count; i++)
            {
                NativeItem* item = ((NativeItem**)items)[i];
                byte[] ip = item == null ? Array.Empty<byte>() : Texts.Copy(item->Ip);
                byte[] name = item == null ? Array.Empty<byte>() : Texts.Copy(item->Name);
                byte[] line = new byte[ip.Length + name.Length + 2];
                ip.CopyTo(line, 0);
                line[ip.Length] = (byte)'\t';
                name.CopyTo(line, ip.Length + 1);
                line[line.Length - 1] = (byte)'\n';
                lines[i] = line;
                size += line.Length;
            }
            byte[] bytes = new byte[size];
            long at = 0;
            foreach (byte[] line in lines)
            {
                line.CopyTo(bytes, at);
                at += line.Length;
            }
            return bytes;
        }

        /// <summary>Replaces path's file with the list through the file
        /// transaction (the C++ interface's write(path)): the old file's owner,
        /// group, ACL and mode kept, the old file as it was on any failure.</summary>
        internal static void Replace(IntPtr list, string path)
        {
            if (path.Length == 0 || path.IndexOf('\0') >= 0)
                throw new ArgumentException("an empty path, or one holding a NUL", nameof(path));
            int failed, code;
            string message;
            using (new StopsHeld())
                failed = Native.WriteList(list, path, out code, out message);
            if (failed != 0)
                throw OfFailedWrite(failed, code, message);
        }

        /// <summary>While a write is under way, a SIGINT or SIGTERM that .NET
        /// would end the process with is held: the file transaction's own
        /// handler passes it to .NET's, which would otherwise end the process
        /// at once and leave the new file behind. Held, it ends the write's
        /// wait for a lock, and once the write is done (its new file renamed
        /// or removed) it is sent again, to end the process as it would
        /// have, unless another handler keeps it going.</summary>
        private sealed class StopsHeld : IDisposable
        {
#if NET6_0_OR_GREATER
            private readonly PosixSignalRegistration? _interrupt, _terminate;
            private int _held;

            internal StopsHeld()
            {
                if (Native.OnWindows)
                    return;
                _interrupt = PosixSignalRegistration.Create(
                    PosixSignal.SIGINT, Hold);
                _terminate = PosixSignalRegistration.Create(
                    PosixSignal.SIGTERM, Hold);
            }

            private void Hold(PosixSignalContext context)
            {
                context.Cancel = true;
                const int Interrupt = 2, Terminate = 15;
                int signal = context.Signal == PosixSignal.SIGINT ? Interrupt : Terminate;
                Interlocked.CompareExchange(ref _held, signal, 0);
                Native.StopWrites();
            }

            public void Dispose()
            {
                _interrupt?.Dispose();
                _terminate?.Dispose();
                if (_held != 0)
                    Native.Raise(_held);
            }
#else
            public void Dispose() { }
#endif
        }

        // zel::file::Trouble, one more than its value: system, not_regular,
        // refused, locked, changed.
        private const int System = 1, NotRegular = 2, Refused = 3;

        private static Exception OfFailedWrite(int failed, int code, string message)
        {
            if (failed == NotRegular || failed == Refused)
                return new UnauthorizedAccessException(message);
            if (failed != System)
                return new IOException(message);
            if (Native.OnWindows)
            {
                switch (code)
                {
                    case 2: // ERROR_FILE_NOT_FOUND: a folder on the path
                    case 3: return new DirectoryNotFoundException(message);
                    case 5: return new UnauthorizedAccessException(message);
                    default: return new IOException(message, code);
                }
            }
            switch (code)
            {
                case 2: // ENOENT: the file is made when missing, so a folder is
                case 20: // ENOTDIR
                    return new DirectoryNotFoundException(message);
                case 1: // EPERM
                case 13: // EACCES
                case 30: // EROFS
                    return new UnauthorizedAccessException(message);
                default:
                    return new IOException(message, code);
            }
        }
    }
}
