// Every call into native code: the library's twelve functions, the .NET
// face's companion module (the C++ header's rules, the copy of a list's texts), the two ZelCommon services the empty list needs, the thread's last-error code and
// the C runtime's FILE*. Nothing outside this file declares an import.
using System;
using System.IO;
using System.Runtime.InteropServices;
using Microsoft.Win32.SafeHandles;

namespace ZelComputerItem
{
    /// <summary>One computer as the library lays it out (ZelComputerItem).</summary>
    [StructLayout(LayoutKind.Sequential)]
    internal struct NativeItem
    {
        public IntPtr Name;
        public IntPtr Ip;
    }

    /// <summary>A list as the library lays it out (ZelComputerList): 16 bytes
    /// with 32-bit pointers (items at 8, count at 12), 24 with 64-bit ones
    /// (items at 8, count at 16).</summary>
    [StructLayout(LayoutKind.Sequential)]
    internal struct NativeList
    {
        public uint Reserved0;
        public uint Reserved1;
        public IntPtr Items;
        public int Count;
    }

    /// <summary>A list made by the library, released with ZelDeleteComputerList
    /// by Dispose or, when that is forgotten, by the finalizer.</summary>
    internal sealed class ListHandle : SafeHandleZeroOrMinusOneIsInvalid
    {
        public ListHandle() : base(true) { }

        internal ListHandle(IntPtr list) : base(true) => SetHandle(list);

        protected override bool ReleaseHandle()
        {
            IntPtr slot = handle;
            Native.ZelDeleteComputerList(ref slot);
            return true;
        }
    }

    /// <summary>A FILE* of the C runtime the library was built against, closed
    /// through the same runtime, and the buffer it was given, released after.</summary>
    internal sealed class CFile : SafeHandleZeroOrMinusOneIsInvalid
    {
        private readonly IntPtr _buffer;

        public CFile() : base(true) { }

        internal CFile(IntPtr stream, IntPtr buffer) : base(true)
        {
            SetHandle(stream);
            _buffer = buffer;
        }

        protected override bool ReleaseHandle()
        {
            bool closed = Native.CloseFile(handle) == 0;
            if (_buffer != IntPtr.Zero)
                Marshal.FreeHGlobal(_buffer);
            return closed;
        }
    }

    internal static unsafe class Native
    {
        internal const int NotEnoughMemory = 8;
        internal const int InvalidParameter = 87;
        internal const int InsufficientBuffer = 122;

        // Windows or the Linux build: one answer for the whole process.
        internal static readonly bool OnWindows = RuntimeInformation.IsOSPlatform(OSPlatform.Windows);

        // The DLL's exports are __cdecl: DllImport's default on x86 Windows is
        // stdcall, so every import says so. On Linux the loader finds
        // libZelComputerItem.so; its RUNPATH ($ORIGIN) brings ZelCommon and
        // ZelPlatform from beside it.
        private const string Library = "ZelComputerItem";
        private const CallingConvention C = CallingConvention.Cdecl;

        [DllImport(Library, CallingConvention = C)]
        internal static extern void ZelDeleteComputerList(ref IntPtr slot);

        [DllImport(Library, CallingConvention = C, SetLastError = true, EntryPoint = "ZelCreateComputerList")]
        private static extern int CreateComputerList(IntPtr stream, out IntPtr slot);

        [DllImport(Library, CallingConvention = C, SetLastError = true, EntryPoint = "ZelText2BinComputerList")]
        private static extern int Text2BinComputerList(IntPtr stream, void* buffer, ref int size);

        [DllImport(Library, CallingConvention = C, EntryPoint = "ZelFindItem_EqualIP")]
        internal static extern int FindItemEqualIp(byte* ip, IntPtr items, int count);

        [DllImport(Library, CallingConvention = C, EntryPoint = "ZelFindItem_Similar")]
        internal static extern int FindItemSimilar(byte* text, IntPtr items, int count);

        [DllImport(Library, CallingConvention = C, SetLastError = true, EntryPoint = "ZelAddComputerItem")]
        private static extern int AddComputerItem(IntPtr list, byte* name, byte* ip);

        [DllImport(Library, CallingConvention = C, EntryPoint = "ZelRemoveComputerItem")]
        internal static extern int RemoveComputerItem(IntPtr list, byte* unused, byte* ip);

        [DllImport(Library, CallingConvention = C, EntryPoint = "ZelRemoveComputerItem2")]
        internal static extern int RemoveComputerItem2(IntPtr list, byte* text);

        // The companion module: the C++ header's rules and its write(path),
        // compiled, and the copy of a list's texts, beside the library (ZelComputerItemNet.dll,
        // libZelComputerItemNet.so).
        private const string Rules = "ZelComputerItemNet";

        [DllImport(Rules, CallingConvention = C, EntryPoint = "ZelNetCheckComputer")]
        internal static extern int CheckComputer(byte* ip, int ipLength, byte* name, int nameLength, int computersIfNew);

        [DllImport(Rules, CallingConvention = C, EntryPoint = "ZelNetReason")]
        private static extern IntPtr ReasonText(int refusal);

        [DllImport(Rules, CallingConvention = C, EntryPoint = "ZelNetFlatImageBound")]
        internal static extern long FlatImageBound(long fileBytes);

        [DllImport(Rules, CallingConvention = C, EntryPoint = "ZelNetMaxListFileBytes")]
        internal static extern long MaxListFileBytes();

        [DllImport(Rules, CallingConvention = C, EntryPoint = "ZelNetListSource")]
        private static extern IntPtr ListSourceOf(IntPtr opened, byte* path, out long bytes, out int code, byte* message, int size);

        [DllImport(Rules, CallingConvention = C, EntryPoint = "ZelNetStopWrites")]
        internal static extern void StopWrites();

        [DllImport(Rules, CallingConvention = C, EntryPoint = "ZelNetCopyTexts")]
        internal static extern int CopyTexts(IntPtr items, int from, int count, byte* texts, int capacity, int* lengths);

        [DllImport(Rules, CallingConvention = C, EntryPoint = "ZelNetWriteList")]
        private static extern int WriteListTo(IntPtr list, byte* path, out int code, byte* message, int size);

        /// <summary>The header's words for a refusal.</summary>
        internal static string Reason(int refusal) => Words(ReasonText(refusal));

        /// <summary>Writes a list to path through the file transaction: 0, or
        /// 1 + the transaction's trouble with the system's code (errno; on
        /// Windows GetLastError's) and its words.</summary>
        internal static int WriteList(IntPtr list, string path, out int code, out string message)
        {
            byte[] bytes = PathBytes(path);
            byte* words = stackalloc byte[1024];
            int failed;
            fixed (byte* name = bytes)
                failed = WriteListTo(list, name, out code, words, 1024);
            message = Words((IntPtr)words);
            return failed;
        }

        /// <summary>The stream a read of a file just opened takes (the C++
        /// header's list_source): opened itself when it is a regular file,
        /// else a copy of what it holds, up to the largest list file, opened
        /// then closed. Invalid, opened closed, with errno's code and the
        /// header's words, when the source cannot be read or holds more.</summary>
        internal static CFile ListSource(CFile opened, string path, out long bytes, out int code, out string message)
        {
            byte[] name = PathBytes(path);
            byte* words = stackalloc byte[1024];
            IntPtr stream;
            fixed (byte* named = name)
                stream = ListSourceOf(opened.DangerousGetHandle(), named, out bytes, out code, words, 1024);
            message = Words((IntPtr)words);
            if (stream == opened.DangerousGetHandle())
                return opened;
            opened.Dispose();
            return new CFile(stream, IntPtr.Zero);
        }

        private static string Words(IntPtr text) => Texts.Utf8.GetString(Texts.Copy(text));

        // The last-error code. Windows: the system's, which an import marked
        // SetLastError = true hands to Marshal.GetLastWin32Error. Linux: the
        // ZelPlatform library's own per-thread code.
        private static class Linux
        {
            [DllImport("libZelPlatform.so.1", CallingConvention = C)]
            internal static extern uint GetLastError();

            [DllImport("libZelPlatform.so.1", CallingConvention = C)]
            internal static extern void SetLastError(uint code);

            [DllImport("libZelCommon.so.1", CallingConvention = C, SetLastError = true)]
            internal static extern IntPtr ZelAlloc(int size);

            [DllImport("libc.so.6", CallingConvention = C, SetLastError = true)]
            internal static extern IntPtr fopen(byte* path, byte* mode);

            [DllImport("libc.so.6", CallingConvention = C)]
            internal static extern int fclose(IntPtr stream);

            [DllImport("libc.so.6", CallingConvention = C)]
            internal static extern int ferror(IntPtr stream);

            [DllImport("libc.so.6", CallingConvention = C)]
            internal static extern int setvbuf(IntPtr stream, IntPtr buffer, int mode, UIntPtr size);

            [DllImport("libc.so.6", CallingConvention = C)]
            internal static extern int kill(int pid, int signal);
        }

        /// <summary>Sends this process the signal (Linux).</summary>
        internal static void Raise(int signal) => Linux.kill(Environment.ProcessId, signal);

        private static class Windows
        {
            [DllImport("kernel32.dll")]
            internal static extern void SetLastError(uint code);

            [DllImport("ZelCommon", CallingConvention = C, SetLastError = true)]
            internal static extern IntPtr ZelAlloc(int size);

            // The Universal C Runtime's, which the shipped DLLs are built
            // against: a FILE* of another runtime (msvcrt.dll, a static CRT)
            // is a different structure to it.
            [DllImport("ucrtbase.dll", CallingConvention = C, SetLastError = true, CharSet = CharSet.Unicode)]
            internal static extern IntPtr _wfopen(string path, string mode);

            [DllImport("ucrtbase.dll", CallingConvention = C)]
            internal static extern int fclose(IntPtr stream);

            [DllImport("ucrtbase.dll", CallingConvention = C)]
            internal static extern int ferror(IntPtr stream);

            [DllImport("ucrtbase.dll", CallingConvention = C)]
            internal static extern int* _errno();
        }

        internal static void ClearLastError()
        {
            if (OnWindows)
                Windows.SetLastError(0);
            else
                Linux.SetLastError(0);
        }

        /// <summary>The code the last library call left.</summary>
        internal static int LastError() =>
            OnWindows ? Marshal.GetLastWin32Error() : (int)Linux.GetLastError();

        internal static int CreateList(CFile stream, out IntPtr list)
        {
            ClearLastError();
            return CreateComputerList(stream.DangerousGetHandle(), out list);
        }

        internal static int Text2Bin(CFile stream, void* buffer, ref int size)
        {
            ClearLastError();
            return Text2BinComputerList(stream.DangerousGetHandle(), buffer, ref size);
        }

        internal static int Add(IntPtr list, byte* name, byte* ip)
        {
            ClearLastError();
            return AddComputerItem(list, name, ip);
        }

        /// <summary>A new empty list of ZelCommon's, as the library makes them,
        /// or zero.</summary>
        internal static IntPtr NewList()
        {
            ClearLastError();
            IntPtr block = OnWindows ? Windows.ZelAlloc(sizeof(NativeList)) : Linux.ZelAlloc(sizeof(NativeList));
            if (block != IntPtr.Zero)
                *(NativeList*)block = default;
            return block;
        }

        /// <summary>Opens a file for reading in binary mode through the C runtime
        /// the library was built against. Zero with the runtime's reason (errno on
        /// Linux, the Windows code on Windows) in <paramref name="error"/>.</summary>
        internal static CFile OpenFile(string path, out int error)
        {
            IntPtr stream;
            error = 0;
            if (OnWindows)
            {
                // _wfopen: a path with any character opens.
                stream = Windows._wfopen(path, "rb");
                if (stream == IntPtr.Zero)
                    error = Marshal.GetLastWin32Error();
                // A refusal of the runtime's own (a bad mode, too many
                // streams) leaves the system's code alone: its errno then,
                // ENOENT and EACCES as the system's codes for them.
                if (stream == IntPtr.Zero && error == 0)
                {
                    int errno = *Windows._errno();
                    error = errno == 2 ? 2 : errno == 13 ? 5 : errno;
                }
            }
            else
            {
                byte[] bytes = PathBytes(path);
                fixed (byte* name = bytes)
                fixed (byte* mode = RbMode)
                    stream = Linux.fopen(name, mode);
                if (stream == IntPtr.Zero)
                    error = Marshal.GetLastWin32Error(); // errno, on Unix
                else
                    return new CFile(stream, Buffered(stream));
            }
            return new CFile(stream, IntPtr.Zero);
        }

        // glibc gives a stream a buffer of the file's block size, 4 KiB: a
        // list of 4096 lines (100 KB) is then 25 reads. A larger buffer, of
        // the process's heap, makes it two; without one the stream keeps its
        // own. glibc takes a size only with a buffer.
        private const int StreamBufferBytes = 65536;

        private static IntPtr Buffered(IntPtr stream)
        {
            IntPtr buffer;
            try
            {
                buffer = Marshal.AllocHGlobal(StreamBufferBytes);
            }
            catch (OutOfMemoryException)
            {
                return IntPtr.Zero;
            }
            if (Linux.setvbuf(stream, buffer, 0 /* _IOFBF */, (UIntPtr)StreamBufferBytes) == 0)
                return buffer;
            Marshal.FreeHGlobal(buffer);
            return IntPtr.Zero;
        }

        internal static bool StreamFailed(CFile stream) =>
            (OnWindows ? Windows.ferror(stream.DangerousGetHandle()) : Linux.ferror(stream.DangerousGetHandle())) != 0;

        internal static int CloseFile(IntPtr stream) =>
            OnWindows ? Windows.fclose(stream) : Linux.fclose(stream);

        private static readonly byte[] RbMode = { (byte)'r', (byte)'b', 0 };

        // The bytes Linux's open() takes for a path, NUL-terminated.
        private static byte[] PathBytes(string path)
        {
            var encoding = new System.Text.UTF8Encoding(false, true);
            byte[] bytes = new byte[encoding.GetByteCount(path) + 1];
            encoding.GetBytes(path, 0, path.Length, bytes, 0);
            return bytes;
        }
    }
}
