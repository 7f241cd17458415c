// Every call into native code: the library's twelve functions, the .NET
// face's companion module (the C++ header's rules, its reads and the list
// survey, the copy of a list's texts), ZelCommon's block for an empty list,
// and the thread's last-error code. Nothing outside this file declares an
// import.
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

    /// <summary>A flat image the companion module laid out, released through it.</summary>
    internal sealed class ImageHandle : SafeHandleZeroOrMinusOneIsInvalid
    {
        public ImageHandle() : base(true) { }

        internal ImageHandle(IntPtr image) : base(true) => SetHandle(image);

        protected override bool ReleaseHandle()
        {
            Native.FreeImage(handle);
            return true;
        }
    }

    /// <summary>What the companion's read gives (ZelNetReading).</summary>
    [StructLayout(LayoutKind.Sequential)]
    internal unsafe struct NativeReading
    {
        public long LostLines;
        public long FirstLine;
        public IntPtr List;
        public IntPtr Image;
        public IntPtr ImageData;
        public int ImageSize;
        public int Category;
        public int Code;
        public fixed byte Kind[16];
        public fixed byte First[2048];
        public fixed byte Words[2048];

        // Category: errno's code, the library's last error, or memory C++ could not have.
        internal const int Errno = 1, Library = 2, Memory = 3;
    }

    internal static unsafe class Native
    {
        internal const int NotEnoughMemory = 8;
        internal const int InvalidParameter = 87;
        internal const int InsufficientBuffer = 122;

        // Windows or the Linux build: one answer for the whole process.
        internal static readonly bool OnWindows = RuntimeInformation.IsOSPlatform(OSPlatform.Windows);

        // The library is loaded before the companion, which needs it: on
        // Linux by its soname, libZelComputerItem.so.1, that the loader finds
        // among the modules loaded but not beside the companion in a package,
        // which holds it as libZelComputerItem.so, the name .NET looks for.
        // A static constructor runs before any of this class's calls.
        static Native()
        {
            IntPtr none = IntPtr.Zero;
            ZelDeleteComputerList(ref none);
        }

        // The DLL's exports are __cdecl: DllImport's default on x86 Windows is
        // stdcall, so every import says so. On Linux the loader finds
        // libZelComputerItem.so; its RUNPATH ($ORIGIN) brings ZelCommon and
        // ZelPlatform from beside it.
        private const string Library = "ZelComputerItem";
        private const CallingConvention C = CallingConvention.Cdecl;

        [DllImport(Library, CallingConvention = C)]
        internal static extern void ZelDeleteComputerList(ref IntPtr slot);

        // The reads go through the companion's (ZelNetRead), which calls the
        // library's on the bytes it surveys; the tests call this one directly.
        [DllImport(Library, CallingConvention = C, SetLastError = true, EntryPoint = "ZelCreateComputerList")]
        internal static extern int CreateComputerList(IntPtr stream, out IntPtr slot);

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

        // The companion module: the C++ header's rules, its reads and
        // write(path), the list survey, and the copy of a list's texts,
        // compiled, beside the library (ZelComputerItemNet.dll,
        // libZelComputerItemNet.so).
        private const string Rules = "ZelComputerItemNet";

        [DllImport(Rules, CallingConvention = C, EntryPoint = "ZelNetCheckComputer")]
        internal static extern int CheckComputer(byte* ip, int ipLength, byte* name, int nameLength, int computersIfNew);

        [DllImport(Rules, CallingConvention = C, EntryPoint = "ZelNetReason")]
        private static extern IntPtr ReasonText(int refusal);

        [DllImport(Rules, CallingConvention = C, EntryPoint = "ZelNetFlatImageBound")]
        internal static extern long FlatImageBound(long fileBytes);

        [DllImport(Rules, CallingConvention = C, EntryPoint = "ZelNetStopWrites")]
        internal static extern void StopWrites();

        [DllImport(Rules, CallingConvention = C, EntryPoint = "ZelNetCopyTexts")]
        internal static extern int CopyTexts(IntPtr items, int from, int count, byte* texts, int capacity, int* lengths);

        [DllImport(Rules, CallingConvention = C, EntryPoint = "ZelNetWriteList")]
        private static extern int WriteListTo(IntPtr list, byte* path, int pathLength, out int code, byte* message, int size);

        [DllImport(Rules, CallingConvention = C, EntryPoint = "ZelNetListBytes")]
        private static extern IntPtr ListBytesOf(IntPtr list, out byte* data, out long size);

        [DllImport(Rules, CallingConvention = C, EntryPoint = "ZelNetFreeBytes")]
        private static extern void FreeBytes(IntPtr bytes);

        [DllImport(Rules, CallingConvention = C, EntryPoint = "ZelNetMaxListFileBytes")]
        internal static extern long MaxListFileBytes();

        [DllImport(Rules, CallingConvention = C, EntryPoint = "ZelNetRead")]
        private static extern int ReadFrom(byte* path, int pathLength, byte* bytes, long length, int flags, NativeReading* reading);

        [DllImport(Rules, CallingConvention = C, EntryPoint = "ZelNetFreeImage")]
        internal static extern void FreeImage(IntPtr image);

        // ZelNetRead's flags: an image rather than a list; bytes of a source
        // that may never end, refused past the largest list file.
        internal const int Image = 1, MayNeverEnd = 2;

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
                failed = WriteListTo(list, name, bytes.Length - 1, out code, words, 1024);
            message = Words((IntPtr)words);
            return failed;
        }

        /// <summary>The list's lines as its file holds them (the C++ header's
        /// bytes()); null when memory ran out.</summary>
        internal static byte[]? ListBytes(IntPtr list)
        {
            IntPtr held = ListBytesOf(list, out byte* data, out long size);
            if (held == IntPtr.Zero)
                return null;
            try
            {
                return new ReadOnlySpan<byte>(data, checked((int)size)).ToArray();
            }
            finally
            {
                FreeBytes(held);
            }
        }

        /// <summary>The companion's read of the file at path (null for none)
        /// or of bytes: false, with the failure in reading, when it failed.</summary>
        internal static bool Read(string? path, ReadOnlySpan<byte> bytes, int flags, NativeReading* reading)
        {
            byte[]? name = path == null ? null : PathBytes(path);
            fixed (byte* named = name)
            fixed (byte* data = bytes)
                return ReadFrom(named, name == null ? 0 : name.Length - 1, data, bytes.Length, flags, reading) == 0;
        }

        /// <summary>A NUL-terminated text of a fixed buffer.</summary>
        internal static string Words(byte* text) => Words((IntPtr)text);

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

            [DllImport("libc.so.6", CallingConvention = C)]
            internal static extern int kill(int pid, int signal);
        }

#if NET6_0_OR_GREATER
        /// <summary>Sends this process the signal (Linux): only where a stop
        /// is held (ListFile's StopsHeld), which .NET Standard has not.</summary>
        internal static void Raise(int signal) => Linux.kill(Environment.ProcessId, signal);
#endif

        private static class Windows
        {
            [DllImport("kernel32.dll")]
            internal static extern void SetLastError(uint code);

            [DllImport("ZelCommon", CallingConvention = C, SetLastError = true)]
            internal static extern IntPtr ZelAlloc(int size);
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

        // A path as the companion takes it: UTF-8 (what Linux's open() takes,
        // and what the header widens for Windows), NUL-terminated, a NUL
        // inside kept for the header to refuse.
        private static byte[] PathBytes(string path)
        {
            var encoding = new System.Text.UTF8Encoding(false, true);
            byte[] bytes = new byte[encoding.GetByteCount(path) + 1];
            encoding.GetBytes(path, 0, path.Length, bytes, 0);
            return bytes;
        }
    }
}
