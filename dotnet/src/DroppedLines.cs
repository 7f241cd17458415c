using System;

namespace ZelComputerItem
{
    /// <summary>The lines of a source that a read did not keep as they are
    /// written: longer than <see cref="ComputerList.MaxLineBytes"/> (read as
    /// several), past the <see cref="ComputerList.MaxListItems"/>th computer
    /// (dropped), or holding a NUL (the rest of the line lost). The list
    /// survey's account, the one <c>zelcomputers check</c> and the Python
    /// module give, of the very bytes the library read.</summary>
    public sealed class DroppedLines
    {
        private readonly string _words;

        internal DroppedLines(long count, long firstLine, string kind, string message, string words)
        {
            Count = count;
            FirstLine = firstLine;
            Kind = kind;
            Message = message;
            _words = words;
        }

        /// <summary>How many lines were not kept as written.</summary>
        public long Count { get; }

        /// <summary>The first of them, numbered from 1.</summary>
        public long FirstLine { get; }

        /// <summary>What became of the first, as <c>zelcomputers check</c> names
        /// it: <c>long-line</c>, <c>past-limit</c> or <c>nul</c>.</summary>
        public string Kind { get; }

        /// <summary>The first, in the survey's words: <c>line N: MESSAGE [KIND]</c>.</summary>
        public string Message { get; }

        /// <summary><see cref="Message"/> and, when there are more, how many:
        /// what the Python module's ListWarning says.</summary>
        public override string ToString() => _words;
    }

    /// <summary>A strict read found a line that the list would not keep as it
    /// is written (see <see cref="DroppedLines"/>): no list is made. The
    /// message names the first such line, as the Python module's ListError
    /// (a ValueError) does. A <see cref="FormatException"/>: the source's
    /// bytes, not its reading, are at fault (InvalidDataException, which would
    /// say so too, is sealed).</summary>
    public sealed class ListException : FormatException
    {
        internal ListException(DroppedLines dropped) : base(dropped.Message) => Dropped = dropped;

        /// <summary>What the read would have dropped.</summary>
        public DroppedLines Dropped { get; }

        /// <summary>The first line not kept as written, numbered from 1.</summary>
        public long LineNumber => Dropped.FirstLine;

        /// <summary>What became of it: <c>long-line</c>, <c>past-limit</c> or <c>nul</c>.</summary>
        public string Kind => Dropped.Kind;
    }
}
