using System;

namespace ZelComputerItem
{
    /// <summary>What a list can hold, checked before an edit reaches the
    /// library: the C++ header's check_computer and its words, called in the
    /// native companion module (ZelComputerItemNet).</summary>
    internal static unsafe class ListRules
    {
        /// <summary>ZEL_MAX_LINE_BYTES: the most bytes one read of a line takes.</summary>
        internal const int MaxLineBytes = 4095;

        /// <summary>ZEL_MAX_LIST_ITEMS: the most computers one read makes.</summary>
        internal const int MaxListItems = 4096;

        // zel::Refusal: the IP address's refusals come before the name's, and
        // list_full, the last, is the list's.
        private const int FirstOfName = 6;
        private const int ListFull = 12;

        /// <summary>Throws ArgumentException, naming the argument and the
        /// header's reason, when a list of <paramref name="count"/> computers
        /// cannot take this one; <paramref name="adds"/>: the IP address is
        /// new to the list.</summary>
        internal static void CheckAdd(ReadOnlySpan<byte> ip, ReadOnlySpan<byte> name, int count, bool adds)
        {
            int refusal;
            fixed (byte* i = ip)
            fixed (byte* n = name)
                refusal = Native.CheckComputer(i, ip.Length, n, name.Length, adds ? count : 0);
            if (refusal == 0)
                return;
            string parameter = refusal < FirstOfName || refusal == ListFull ? "ip" : "name";
            throw new ArgumentException(Native.Reason(refusal), parameter);
        }
    }
}
