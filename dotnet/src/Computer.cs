using System;
using System.Text;

namespace ZelComputerItem
{
    /// <summary>One computer of a list: its IP address and its name, as the
    /// list file holds them. Immutable; a copy of the list's texts, so it stays
    /// valid after the list changes or is disposed.</summary>
    /// <remarks>The bytes are kept exactly (<see cref="IpBytes"/>,
    /// <see cref="NameBytes"/>); the strings are those bytes decoded with the
    /// list's <see cref="System.Text.Encoding"/> (UTF-8 unless one was given),
    /// where a byte that does not decode becomes U+FFFD. Two computers are
    /// equal when both texts are equal byte for byte.</remarks>
    public sealed record Computer
    {
        // Both texts side by side in an array that other computers of the
        // same list may share, the IP address first. The strings are made on
        // first use.
        private readonly byte[] _texts;
        private readonly int _start;
        private readonly int _ipLength;
        private readonly int _nameLength;
        private readonly Encoding _encoding;
        private string? _ipText;
        private string? _nameText;

        internal Computer(byte[] texts, int start, int ipLength, int nameLength, Encoding encoding)
        {
            _texts = texts;
            _start = start;
            _ipLength = ipLength;
            _nameLength = nameLength;
            _encoding = encoding;
        }

        private ReadOnlyMemory<byte> _ip => new ReadOnlyMemory<byte>(_texts, _start, _ipLength);

        private ReadOnlyMemory<byte> _name => new ReadOnlyMemory<byte>(_texts, _start + _ipLength, _nameLength);

        /// <summary>The IP address as a string (never parsed or checked).</summary>
        public string Ip => _ipText ??= Decode(_ip.Span);

        /// <summary>The name as a string.</summary>
        public string Name => _nameText ??= Decode(_name.Span);

        private unsafe string Decode(ReadOnlySpan<byte> bytes)
        {
            if (bytes.IsEmpty)
                return string.Empty;
#if NET8_0_OR_GREATER
            // ASCII is its own UTF-8: widened as it is, without UTF-8's checks.
            if (ReferenceEquals(_encoding, Texts.Utf8) && Ascii.IsValid(bytes))
                return Encoding.Latin1.GetString(bytes);
#endif
            fixed (byte* start = bytes)
                return _encoding.GetString(start, bytes.Length);
        }

        /// <summary>The IP address's bytes, as the file holds them.</summary>
        public ReadOnlyMemory<byte> IpBytes => _ip;

        /// <summary>The name's bytes, as the file holds them.</summary>
        public ReadOnlyMemory<byte> NameBytes => _name;

        /// <summary>Both texts equal byte for byte.</summary>
        public bool Equals(Computer? other) =>
            other is not null && _ip.Span.SequenceEqual(other._ip.Span) && _name.Span.SequenceEqual(other._name.Span);

        /// <inheritdoc/>
        public override int GetHashCode()
        {
            int hash = 17;
            foreach (byte b in _ip.Span)
                hash = hash * 31 + b;
            hash = hash * 31 + '\t';
            foreach (byte b in _name.Span)
                hash = hash * 31 + b;
            return hash;
        }

        /// <summary>The computer's line of the list file, without its line end:
        /// IP address, TAB, name.</summary>
        public override string ToString() => Ip + "\t" + Name;
    }
}
