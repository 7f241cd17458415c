using System;

namespace ZelComputerItem
{
    /// <summary>What a list can hold, checked before an edit reaches the
    /// library: a list so edited writes a file that reads back as it was. The
    /// C++ header states the same rule for its callers; .NET cannot call its
    /// inline code, so this is the one copy on this side, its limits those of
    /// ZelComputerItem.h (a test reads them from there).</summary>
    internal static class ListRules
    {
        /// <summary>ZEL_MAX_LINE_BYTES: the most bytes one read of a line takes.</summary>
        internal const int MaxLineBytes = 4095;

        /// <summary>ZEL_MAX_LIST_ITEMS: the most computers one read makes.</summary>
        internal const int MaxListItems = 4096;

        /// <summary>Throws ArgumentException, naming the argument and the reason,
        /// when a list of <paramref name="count"/> computers cannot take this
        /// one; <paramref name="adds"/>: the IP address is new to the list.</summary>
        internal static void CheckAdd(ReadOnlySpan<byte> ip, ReadOnlySpan<byte> name, int count, bool adds)
        {
            CheckText(ip, "ip", "IP address");
            CheckText(name, "name", "name");
            // IP address, TAB, name and the LF that ends the line.
            if ((long)ip.Length + name.Length + 2 > MaxLineBytes)
                throw new ArgumentException(
                    $"the line of this computer would take {ip.Length + name.Length + 2} bytes with its TAB and line end, " +
                    $"more than the {MaxLineBytes} a read takes", "name");
            if (adds && count >= MaxListItems)
                throw new ArgumentException(
                    $"the list holds {MaxListItems} computers already, the most a read gives back", "ip");
        }

        private static void CheckText(ReadOnlySpan<byte> text, string parameter, string what)
        {
            if (text.IsEmpty)
                throw new ArgumentException($"an empty {what}: its line would not read back", parameter);
            int at = text.IndexOfAny((byte)'\t', (byte)'\n', (byte)'\r');
            if (at >= 0)
                throw new ArgumentException(
                    $"the {what} holds a {(text[at] == '\t' ? "TAB" : text[at] == '\n' ? "LF" : "CR")} at byte {at}: " +
                    "a separator or line end of the list file", parameter);
            at = text.IndexOf((byte)0);
            if (at >= 0)
                throw new ArgumentException($"the {what} holds a NUL at byte {at}, which ends a text", parameter);
        }
    }
}
