#if !NET5_0_OR_GREATER
namespace System.Runtime.CompilerServices
{
    // Records' init accessors, which netstandard2.0 does not declare.
    internal static class IsExternalInit
    {
    }
}
#endif
