/**
 * @file ZelCommon.h
 * @brief the common memory and string services
 *
 * Every block that ZelComputerItem allocates, resizes or releases comes
 * from these five functions, and so must every block that a caller hands
 * to ZelComputerItem's editing or release functions. Blocks pass freely
 * between them: ZelRealloc resizes and ZelFreeAndClear releases blocks
 * made by ZelAlloc, ZelRealloc or ZelStrDup.
 *
 * When a block cannot be obtained, the function returns null and sets the
 * calling thread's last-error code to ERROR_NOT_ENOUGH_MEMORY (8); a
 * negative size or a null text gives null with ERROR_INVALID_PARAMETER
 * (87). A null slot given to ZelFreeAndClear, or a null text given to
 * ZelChomp, does nothing.
 */
#ifndef ZEL_COMMON_H
#define ZEL_COMMON_H

#include <stdint.h>

#include "ZelPlatform.h"

/** @cond ZEL_EXPORT_MACROS */
#if defined(ZelCommon_EXPORTS)
#  define ZEL_COMMON_API ZEL_EXPORT
#else
#  define ZEL_COMMON_API ZEL_IMPORT
#endif
/** @endcond */

#ifdef __cplusplus
extern "C" {
#endif

/**
 * @brief allocate a block
 *
 * A new block of size bytes (its contents not set), or null.
 *
 * @param size the block's size in bytes
 * @return the block, or null.
 * @errors ERROR_NOT_ENOUGH_MEMORY (8) when the block cannot be obtained;
 *         ERROR_INVALID_PARAMETER (87) for a negative size.
 */
ZEL_COMMON_API void *ZEL_CALL ZelAlloc(int32_t size);

/**
 * @brief resize a block
 *
 * Resizes block to size bytes, keeping its contents up to the smaller size;
 * a null block makes a fresh one.
 *
 * @param block the block to resize, or null
 * @param size  its new size in bytes
 * @return the resized block. On failure returns null and leaves the
 *         old block as it was.
 * @errors ERROR_NOT_ENOUGH_MEMORY (8) when the block cannot be obtained;
 *         ERROR_INVALID_PARAMETER (87) for a negative size.
 */
ZEL_COMMON_API void *ZEL_CALL ZelRealloc(void *block, int32_t size);

/**
 * @brief copy a text into a new block
 *
 * A new block holding a copy of text with its NUL, or null.
 *
 * @param text the text to copy
 * @return the copy, or null.
 * @errors ERROR_NOT_ENOUGH_MEMORY (8) when the block cannot be obtained;
 *         ERROR_INVALID_PARAMETER (87) for a null text.
 */
ZEL_COMMON_API char *ZEL_CALL ZelStrDup(const char *text);

/**
 * @brief remove the line end from a text
 *
 * Removes every trailing CR and LF from text, in place. A null text does
 * nothing.
 *
 * @param text the text to shorten
 * @return text.
 * @errors None: the last-error code is left alone.
 * @par Example
 * @include trim_copy.c
 */
ZEL_COMMON_API char *ZEL_CALL ZelChomp(char *text);

/**
 * @brief release a block and clear the pointer to it
 *
 * slot is the address of a pointer variable: releases the block it points
 * to and sets it to null (a null variable is left alone). count, when not
 * null, is the element count that goes with the block; it is set to 0.
 * A null slot does nothing.
 *
 * @param slot  the address of the pointer variable
 * @param count the address of its element count, or null
 * @errors None: the last-error code is left alone.
 * @par Example
 * @include trim_copy.c
 */
ZEL_COMMON_API void ZEL_CALL ZelFreeAndClear(void *slot, int32_t *count);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_COMMON_H */
