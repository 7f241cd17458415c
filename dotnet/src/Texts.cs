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

        /// <summary>Every item of one state of a list, copied at once: each
        /// computer made with its two texts side by side in a shared array.</summary>
        /// <remarks>Arrays of at most <see cref="ChunkBytes"/>, not one for the
        /// whole list nor one per computer: an array of 85,000 bytes or more is
        /// made on the large-object heap, zeroed and only reclaimed by a full
        /// collection, and an array per computer is a block more per item.</remarks>
        internal sealed class Snapshot
        {
            private const int ChunkBytes = 16384;
            private readonly Computer[] _computers;

            // Items copied by one call of the companion module.
            private const int Batch = 256;

            internal Snapshot(IntPtr items, int count, Encoding encoding)
            {
                _computers = new Computer[count];
                byte[] chunk = Array.Empty<byte>();
                int used = 0;
                int* lengths = stackalloc int[2 * Batch];
                for (int done = 0; done < count;)
                {
                    int copied;
                    fixed (byte* texts = chunk)
                        copied = Native.CopyTexts(items, done, Math.Min(count, done + Batch), texts + used, chunk.Length - used, lengths);
                    if (copied == 0)
                    {
                        // The next item's texts do not fit: a new array.
                        chunk = new byte[Math.Max(ChunkBytes, checked(lengths[0] + lengths[1]))];
                        used = 0;
                        continue;
                    }
                    for (int k = 0; k < copied; k++)
                    {
                        int ip = lengths[2 * k];
                        int name = lengths[2 * k + 1];
                        _computers[done + k] = new Computer(chunk, used, ip, name, encoding);
                        used += ip + name;
                    }
                    done += copied;
                }
            }

            internal int Count => _computers.Length;

            internal Computer this[int index] => _computers[index];
        }
    }
}
