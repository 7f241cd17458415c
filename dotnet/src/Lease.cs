using System;
using System.Runtime.InteropServices;

namespace ZelComputerItem
{
    // A native list kept from release for as long as the lease lasts, so
    // that a Dispose on another thread cannot free it under a call.
    internal unsafe ref struct Lease
    {
        private readonly SafeHandle _handle;
        internal readonly NativeList* List;

        // owner names the disposed object in the exception.
        internal Lease(SafeHandle handle, string owner) : this(handle, owner, IntPtr.Zero) { }

        // The same for a handle that owns the list at list rather than being it.
        internal Lease(SafeHandle handle, string owner, IntPtr list)
        {
            _handle = handle;
            bool added = false;
            try
            {
                handle.DangerousAddRef(ref added);
            }
            catch (ObjectDisposedException)
            {
                throw new ObjectDisposedException(owner);
            }
            List = (NativeList*)(list != IntPtr.Zero ? list : handle.DangerousGetHandle());
        }

        public void Dispose() => _handle.DangerousRelease();
    }
}
