/*
 * The ZelCommon test double: the same five services, built as a module of
 * the same name, which the unchanged library loads in the tests. It checks
 * every release against the blocks it gave out (an unknown or repeated
 * release aborts), moves every block it resizes, fills new bytes with 0xA5
 * and released ones with 0xDD, and keeps the last 256 released blocks
 * poisoned before giving them back to the host heap (a write into one
 * aborts). It can fail any one request, or one and every later one:
 * ZelAlloc, ZelRealloc and ZelStrDup each count as one.
 *
 * It counts the calls of each service, can log every call in order with
 * its arguments, and its ZelChomp can stand for one that removes only a
 * trailing LF (as a ZelCommon may: which line ends go is its own choice),
 * also set for a whole process by ZEL_DOUBLE_CHOMP=lf in the environment.
 */
#ifndef ZEL_COMMON_DOUBLE_H
#define ZEL_COMMON_DOUBLE_H

#include "ZelCommon.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Restarts the request, failure and call counts, disarms any armed
 * failure and release code, empties and stops the call log, and gives
 * ZelChomp back the process's chomp (see ZelDoubleChompLineFeedOnly). */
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

/* The last-error code every release of a block sets, from now until a
 * reset, over any code already set, as a ZelCommon whose heap leaves a code
 * of its own may; 0 (the default) leaves the code as it was. */
ZEL_COMMON_API void ZEL_CALL ZelDoubleSetReleaseCode(unsigned int code);

/* Requests failed on purpose since the last reset. */
ZEL_COMMON_API long ZEL_CALL ZelDoubleFailures(void);

/* The size in bytes of a live block, or -1 when block is not one. */
ZEL_COMMON_API int32_t ZEL_CALL ZelDoubleBlockSize(const void *block);

/* The five services, for ZelDoubleCalls. */
enum ZelDoubleService {
    ZEL_DOUBLE_ALLOC,
    ZEL_DOUBLE_REALLOC,
    ZEL_DOUBLE_STRDUP,
    ZEL_DOUBLE_CHOMP,
    ZEL_DOUBLE_FREE_AND_CLEAR
};

/* Calls of service since the last reset, failed ones included. */
ZEL_COMMON_API long ZEL_CALL ZelDoubleCalls(enum ZelDoubleService service);

/* Nonzero: ZelChomp removes one trailing LF and nothing else; 0: every
 * trailing CR and LF, as the shipped ZelCommon. Until the next reset, which
 * goes back to what ZEL_DOUBLE_CHOMP=lf set for the process (or to 0). */
ZEL_COMMON_API void ZEL_CALL ZelDoubleChompLineFeedOnly(int on);

/* Nonzero: starts a new log, and from now until a reset or a call with 0
 * every call is logged as a line such as
 * "ZelAlloc(8)", "ZelRealloc(block, 24)", "ZelStrDup(pc-a)",
 * "ZelChomp(10.0.0.1\tpc-a\n)" (TAB, LF, CR and other control bytes
 * written \t, \n, \r, \xNN), "ZelFreeAndClear(16 bytes, null)" (the
 * size of the block the slot held, or "null") or
 * "ZelFreeAndClear(24 bytes, count)". 0 stops logging and keeps the log. */
ZEL_COMMON_API void ZEL_CALL ZelDoubleLogCalls(int on);

/* The log's lines so far. */
ZEL_COMMON_API long ZEL_CALL ZelDoubleLoggedCalls(void);

/* Line index (from 0) of the log, valid until the next logged call or
 * reset; null past its end. */
ZEL_COMMON_API const char *ZEL_CALL ZelDoubleLoggedCall(long index);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_COMMON_DOUBLE_H */
