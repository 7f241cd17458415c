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

        /// <summary>A copy of a NUL-terminated text of the library's (null: empty).</summary>
        internal static byte[] Copy(IntPtr text)
        {
            if (text == IntPtr.Zero)
                return Array.Empty<byte>();
            byte* start = (byte*)text;
            int length = 0;
            while (start[length] != 0)
                length++;
            return new ReadOnlySpan<byte>(start, length).ToArray();
        }

        internal static Computer ComputerOf(IntPtr items, int index, Encoding encoding)
        {
            NativeItem* item = ((NativeItem**)items)[index];
            if (item == null)
                return new Computer(Array.Empty<byte>(), Array.Empty<byte>(), encoding);
            return new Computer(Copy(item->Ip), Copy(item->Name), encoding);
        }
    }
}
