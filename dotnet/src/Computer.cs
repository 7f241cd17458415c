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
        private readonly ReadOnlyMemory<byte> _ip;
        private readonly ReadOnlyMemory<byte> _name;
        private readonly Encoding _encoding;
        private string? _ipText;
        private string? _nameText;

        internal Computer(ReadOnlyMemory<byte> ip, ReadOnlyMemory<byte> name, Encoding encoding)
        {
            _ip = ip;
            _name = name;
            _encoding = encoding;
        }

        /// <summary>The IP address as a string (never parsed or checked).</summary>
        public string Ip => _ipText ??= Decode(_ip.Span);

        /// <summary>The name as a string.</summary>
        public string Name => _nameText ??= Decode(_name.Span);

        private unsafe string Decode(ReadOnlySpan<byte> bytes)
        {
            if (bytes.IsEmpty)
                return string.Empty;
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
