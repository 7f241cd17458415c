/**
 * @file ZelPlatform.h
 * @brief what the Zel modules take from the platform: the export
 * and calling-convention macros, and the per-thread last-error code
 *
 * On Windows the last-error code is the system's own (GetLastError and
 * SetLastError from <windows.h>). Elsewhere the small ZelPlatform library
 * provides the same pair over one code per thread, shared by the library,
 * ZelCommon and the caller.
 */
#ifndef ZEL_PLATFORM_H
#define ZEL_PLATFORM_H

/* Every Zel function uses the C default calling convention. */
/** @cond ZEL_EXPORT_MACROS */
#if defined(_WIN32)
#  define ZEL_CALL __cdecl
#  define ZEL_EXPORT __declspec(dllexport)
#  if defined(ZEL_STATIC) /* linked from the static libraries */
#    define ZEL_IMPORT
#  else
#    define ZEL_IMPORT __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define ZEL_CALL
#  define ZEL_EXPORT __attribute__((visibility("default")))
#  define ZEL_IMPORT __attribute__((visibility("default")))
#else
#  define ZEL_CALL
#  define ZEL_EXPORT
#  define ZEL_IMPORT
#endif
/** @endcond */

#if defined(_WIN32)

#include <windows.h>

#else /* !_WIN32 */

/** @cond ZEL_EXPORT_MACROS */
#if defined(ZelPlatform_EXPORTS)
#  define ZEL_PLATFORM_API ZEL_EXPORT
#else
#  define ZEL_PLATFORM_API ZEL_IMPORT
#endif
/** @endcond */

/* The last-error codes the Zel modules set, with their Windows values. */
#ifndef ERROR_NOT_ENOUGH_MEMORY
/** ZelCommon cannot give a block. */
#  define ERROR_NOT_ENOUGH_MEMORY 8u
#endif
#ifndef ERROR_INVALID_PARAMETER
/** A required pointer is null, or a size is negative. */
#  define ERROR_INVALID_PARAMETER 87u
#endif
#ifndef ERROR_INSUFFICIENT_BUFFER
/** A caller's buffer is too small. */
#  define ERROR_INSUFFICIENT_BUFFER 122u
#endif

#ifdef __cplusplus
extern "C" {
#endif

/**
 * @brief read the calling thread's last-error code
 *
 * The calling thread's last-error code; 0 in a thread that never set one.
 *
 * @return the code.
 * @errors None: it cannot fail.
 */
ZEL_PLATFORM_API unsigned int ZEL_CALL GetLastError(void);

/**
 * @brief set the calling thread's last-error code
 *
 * Sets the calling thread's last-error code; other threads keep theirs.
 *
 * @param code the new code
 * @errors None: it cannot fail.
 */
ZEL_PLATFORM_API void ZEL_CALL SetLastError(unsigned int code);

#ifdef __cplusplus
}
#endif

#endif /* _WIN32 */

#endif /* ZEL_PLATFORM_H */
