using System;
using System.Runtime.InteropServices;
using System.Text;

namespace ZelComputerItem
{
    /// <summary>Texts between .NET and the library: strings to bytes, bytes to
    /// the NUL-terminated copies the C calls take, the library's texts back.</summary>
    internal static unsafe class Texts
    {
        /// <summary>The default: its decoding gives U+FFFD for a byte that does not decode.</summary>
        internal static readonly Encoding Utf8 = Encoding.UTF8;

        // Its encoding refuses a lone surrogate rather than write U+FFFD.
        private static readonly Encoding StrictUtf8 = new UTF8Encoding(false, true);

        internal static byte[] Encode(string text, Encoding encoding, string parameter)
        {
            if (text is null)
                throw new ArgumentNullException(parameter);
            return (ReferenceEquals(encoding, Utf8) ? StrictUtf8 : encoding).GetBytes(text);
        }

        /// <summary>A NUL-terminated copy of a text for one C call.</summary>
        internal ref struct CText
        {
            private readonly IntPtr _block;
            internal readonly byte* Pointer;

            internal CText(ReadOnlySpan<byte> text)
            {
                _block = Marshal.AllocHGlobal(text.Length + 1);
                Pointer = (byte*)_block;
                text.CopyTo(new Span<byte>(Pointer, text.Length));
                Pointer[text.Length] = 0;
            }

            public void Dispose() => Marshal.FreeHGlobal(_block);
        }

        /// <summary>A NUL-terminated text of the library's (null: empty).</summary>
        internal static ReadOnlySpan<byte> View(IntPtr text)
        {
            if (text == IntPtr.Zero)
                return default;
#if NET8_0_OR_GREATER
            return System.Runtime.InteropServices.MemoryMarshal.CreateReadOnlySpanFromNullTerminated((byte*)text);
#else
            byte* start = (byte*)text;
            int length = 0;
            while (start[length] != 0)
                length++;
            return new ReadOnlySpan<byte>(start, length);
#endif
        }

        internal static byte[] Copy(IntPtr text) => View(text).ToArray();

        // A text's length: a plain loop, quicker than a call for the short
        // texts of a list.
        private static int Length(IntPtr text)
        {
            if (text == IntPtr.Zero)
                return 0;
            byte* at = (byte*)text;
            while (*at != 0)
                at++;
            return (int)(at - (byte*)text);
        }

        /// <summary>Copies of every item's texts, made at once: one array holding
        /// them all, which the computers of one state of a list share.</summary>
        internal sealed class Snapshot
        {
            private readonly byte[] _texts;
            // Per item: the IP address's start and length, the name's.
            private readonly int[] _spans;
            private readonly Computer?[] _computers;
            private readonly Encoding _encoding;

            internal Snapshot(IntPtr items, int count, Encoding encoding)
            {
                _encoding = encoding;
                _spans = new int[4 * count];
                _computers = new Computer?[count];
                // Each text's length once, then every text copied by its length.
                int total = 0;
                for (int i = 0; i < count; i++)
                {
                    NativeItem* item = ((NativeItem**)items)[i];
                    int ip = item == null ? 0 : Length(item->Ip);
                    int name = item == null ? 0 : Length(item->Name);
                    _spans[4 * i] = total;
                    _spans[4 * i + 1] = ip;
                    _spans[4 * i + 2] = total + ip;
                    _spans[4 * i + 3] = name;
                    total = checked(total + ip + name);
                }
                _texts = new byte[total];
                fixed (byte* texts = _texts)
                fixed (int* spans = _spans)
                {
                    for (int i = 0; i < count; i++)
                    {
                        NativeItem* item = ((NativeItem**)items)[i];
                        if (item == null)
                            continue;
                        int* at = spans + 4 * i;
                        Buffer.MemoryCopy((void*)item->Ip, texts + at[0], at[1], at[1]);
                        Buffer.MemoryCopy((void*)item->Name, texts + at[2], at[3], at[3]);
                    }
                }
            }

            internal int Count => _computers.Length;

            internal Computer this[int index] => _computers[index] ??= new Computer(
                new ReadOnlyMemory<byte>(_texts, _spans[4 * index], _spans[4 * index + 1]),
                new ReadOnlyMemory<byte>(_texts, _spans[4 * index + 2], _spans[4 * index + 3]),
                _encoding);
        }
    }
}
