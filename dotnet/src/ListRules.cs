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
        /// one; <paramref name="adds"/>: the IP address is new to the list. The
        /// C++ header's check_computer, in its order and its words: an empty
        /// text or the first NUL, CR, LF or TAB in one (the IP address first),
        /// a line of IP address, TAB, name and LF over MaxLineBytes, a new
        /// computer for a list of MaxListItems.</summary>
        internal static void CheckAdd(ReadOnlySpan<byte> ip, ReadOnlySpan<byte> name, int count, bool adds)
        {
            CheckText(ip, "ip", "IP address");
            CheckText(name, "name", "name");
            if ((long)ip.Length + 1 + name.Length + 1 > MaxLineBytes)
                throw new ArgumentException($"the line would be longer than {MaxLineBytes} bytes with its LF", "name");
            if (adds && count >= MaxListItems)
                throw new ArgumentException($"the list holds {MaxListItems} computers, as many as it can", "ip");
        }

        private static void CheckText(ReadOnlySpan<byte> text, string parameter, string what)
        {
            if (text.IsEmpty)
                throw new ArgumentException($"the {what} is empty", parameter);
            foreach (byte b in text)
            {
                string? held = b switch
                {
                    0 => "a NUL",
                    (byte)'\r' => "a CR",
                    (byte)'\n' => "an LF",
                    (byte)'\t' => "a TAB",
                    _ => null,
                };
                if (held != null)
                    throw new ArgumentException($"the {what} holds {held}", parameter);
            }
        }
    }
}
