/*
 * The ZelCommon test double: the same five services, built as a module of
 * the same name, which the unchanged library loads in the tests. It checks
 * every release against the blocks it gave out (an unknown or repeated
 * release aborts), moves every block it resizes, fills new bytes with 0xA5
 * and released ones with 0xDD, and keeps the last 256 released blocks
 * poisoned before giving them back to the host heap (a write into one
 * aborts). It can fail any one request, or one and every later one:
 * ZelAlloc, ZelRealloc and ZelStrDup each count as one.
 */
#ifndef ZEL_COMMON_DOUBLE_H
#define ZEL_COMMON_DOUBLE_H

#include "ZelCommon.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Restarts the request and failure counts and disarms any armed failure. */
ZEL_COMMON_API void ZEL_CALL ZelDoubleReset(void);

/* Requests since the last reset. */
ZEL_COMMON_API long ZEL_CALL ZelDoubleRequests(void);

/* Blocks given out and not yet released. */
ZEL_COMMON_API long ZEL_CALL ZelDoubleLiveBlocks(void);

/* Makes the nth request from now fail (1: the next); 0 disarms. */
ZEL_COMMON_API void ZEL_CALL ZelDoubleFailRequest(long nth);

/* Makes the nth request from now and every later one fail, like memory
 * that stays short; 0 disarms. */
ZEL_COMMON_API void ZEL_CALL ZelDoubleFailFrom(long nth);

/* The last-error code a failed request sets, from now until a reset
 * (ERROR_NOT_ENOUGH_MEMORY); 0 leaves the code as it was, as a ZelCommon
 * that sets none would. */
ZEL_COMMON_API void ZEL_CALL ZelDoubleSetFailureCode(unsigned int code);

/* Requests failed on purpose since the last reset. */
ZEL_COMMON_API long ZEL_CALL ZelDoubleFailures(void);

/* The size in bytes of a live block, or -1 when block is not one. */
ZEL_COMMON_API int32_t ZEL_CALL ZelDoubleBlockSize(const void *block);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_COMMON_DOUBLE_H */
