/**
 * @file ZelComputerItem.h
 * @brief lists of computers, each known by a name and an IP
 * address, read from text files with one `IP<TAB>name` line per computer
 *
 * @par Conventions
 *
 * 1. Ownership. The caller owns every stream, array and buffer it passes in.
 *    A ZelComputerList owns its items array and every item in it; an item
 *    owns its two texts. All of these blocks come from ZelCommon (see
 *    ZelCommon.h) and go back to it; a list or item built by hand and passed
 *    to an editing or release function must be made of ZelCommon blocks.
 * 2. Release. ZelDeleteComputerItem and ZelDeleteComputerList take the
 *    address of the caller's pointer variable and leave it null, so a second
 *    release through the same variable does nothing.
 * 3. Results. Boolean results are 1 (success) or 0; lookups return an index
 *    or -1; making functions return a pointer or null.
 * 4. Last-error codes. Some failures also set the calling thread's
 *    last-error code, read back with GetLastError() (declared by
 *    ZelPlatform.h, included here):
 *    - ERROR_INVALID_PARAMETER (87): a required pointer is null, where a
 *      function's comment says so;
 *    - ERROR_INSUFFICIENT_BUFFER (122): ZelText2BinComputerList's buffer is
 *      too small.
 *
 *    When ZelCommon cannot give a block, its own code stands
 *    (ERROR_NOT_ENOUGH_MEMORY (8) from the shipped ZelCommon). No function
 *    clears the code on success; a function whose comment does not name
 *    ERROR_INVALID_PARAMETER leaves the code alone on null arguments.
 * 5. Texts are NUL-terminated 8-bit strings, copied and compared byte for
 *    byte. Only the name test of ZelFindItem_Similar ignores the case of
 *    A to Z, in any locale. Nothing validates an IP address.
 * 6. Threads. No global state, no locks: calls on different lists, streams
 *    and buffers may run on different threads at once; a list must not be
 *    changed while another thread uses it. A call takes at most 28 KiB of
 *    its thread's stack with 32-bit pointers and 48 KiB with 64-bit ones,
 *    ZelCommon's and the C runtime's share included; the reads take the
 *    most (a 4096-byte line and ZEL_MAX_LIST_ITEMS + 1 item pointers).
 * 7. Layout. The records are read directly. With 32-bit pointers a
 *    ZelComputerItem is 8 bytes and a ZelComputerList 16 (items at 8,
 *    count at 12); with 64-bit pointers 16 and 24 (items at 8, count at 16).
 * 8. Windows. The DLL exports these functions by name and by fixed ordinal,
 *    __cdecl; a FILE* passed in must come from the DLL's C runtime:
 *    msvcrt.dll in the msvcrt flavour, the Universal C Runtime
 *    (ucrtbase.dll) in the ucrt flavour.
 *
 * @par File format
 * One computer per line, its IP address, one or more TABs,
 * its name; further fields are ignored, leading TABs skipped, a line
 * without two fields skipped. Each line read goes to ZelChomp, which
 * removes its line end: the shipped ZelCommon every trailing CR and LF
 * (another may take only the LF, and then names keep their CRs). A line is
 * read ZEL_MAX_LINE_BYTES (4095) bytes at a time: a longer one counts as
 * several lines.
 * A run of TABs is one separator and spaces belong to their field; a line
 * that is empty, TABs only or without a TAB has no two fields. A CR alone
 * does not end a line, and a NUL byte ends its line's text. Nothing else
 * is special: no comments, quoting or escapes.
 */
#ifndef ZEL_COMPUTER_ITEM_H
#define ZEL_COMPUTER_ITEM_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

/* ZEL_COMPUTERITEM_VERSION_MAJOR, _MINOR, _PATCH and _STRING: the version
 * of these headers. */
#include "ZelComputerItemVersion.h"
#include "ZelPlatform.h"

/** @cond ZEL_EXPORT_MACROS */
#if defined(ZelComputerItem_EXPORTS)
#  define ZEL_COMPUTERITEM_API ZEL_EXPORT
#else
#  define ZEL_COMPUTERITEM_API ZEL_IMPORT
#endif
/** @endcond */

/** The most items that ZelCreateComputerList and ZelText2BinComputerList
 * read from one stream. */
#define ZEL_MAX_LIST_ITEMS 4096
/** The most bytes of a line that one read takes (a 4096-byte buffer): a
 * longer line is read, and parsed, as several lines of at most this many. */
#define ZEL_MAX_LINE_BYTES 4095

#ifdef __cplusplus
extern "C" {
#endif

/** One computer. Both texts are owned by the item. */
typedef struct ZelComputerItem {
    char *name; /**< the computer's name */
    char *ip;   /**< as written in the file; never parsed */
} ZelComputerItem;

/** A list of computers: items[0] to items[count - 1] in file or insertion
 * order, then a null entry at items[count]. items is null only when count
 * is 0. */
typedef struct ZelComputerList {
    uint32_t reserved[2];     /**< never read or written by the library */
    ZelComputerItem **items;  /**< the items, then a null entry */
    int32_t count;            /**< the number of items */
} ZelComputerList;

/* The layouts that callers depend on, for 32-bit and for 64-bit pointers. */
/** @cond ZEL_LAYOUT_CHECKS */
#if UINTPTR_MAX == 0xFFFFFFFFu
typedef char ZelComputerItem_is_8_bytes[sizeof(ZelComputerItem) == 8 ? 1 : -1];
typedef char ZelComputerList_is_16_bytes[sizeof(ZelComputerList) == 16 ? 1 : -1];
typedef char ZelComputerList_items_at_8[offsetof(ZelComputerList, items) == 8 ? 1 : -1];
typedef char ZelComputerList_count_at_12[offsetof(ZelComputerList, count) == 12 ? 1 : -1];
#elif (UINTPTR_MAX >> 31 >> 1) == 0xFFFFFFFFu
typedef char ZelComputerItem_is_16_bytes[sizeof(ZelComputerItem) == 16 ? 1 : -1];
typedef char ZelComputerList_is_24_bytes[sizeof(ZelComputerList) == 24 ? 1 : -1];
typedef char ZelComputerList_items_at_8[offsetof(ZelComputerList, items) == 8 ? 1 : -1];
typedef char ZelComputerList_count_at_16[offsetof(ZelComputerList, count) == 16 ? 1 : -1];
#endif
/** @endcond */

/* ---- Items, arrays and lists ------------------------------------------ */

/**
 * @brief make an item from copies of a name and an IP address
 *
 * A new item holding copies of name and ip (empty texts are fine).
 * Release it with ZelDeleteComputerItem.
 *
 * @param name the computer's name
 * @param ip   its IP address
 * @return the new item, or null if either is null or a block cannot be had.
 * @errors When a block cannot be had, ZelCommon's code stands; a null text
 *         leaves the code alone.
 */
ZEL_COMPUTERITEM_API ZelComputerItem *ZEL_CALL
ZelCreateComputerItem(const char *name, const char *ip);

/**
 * @brief release an item and clear the pointer to it
 *
 * Releases *slot with its texts and sets *slot to null. A null slot or a
 * null *slot does nothing.
 *
 * @param slot the address of the caller's pointer to the item
 * @errors None: the last-error code is left alone.
 */
ZEL_COMPUTERITEM_API void ZEL_CALL
ZelDeleteComputerItem(ZelComputerItem **slot);

/**
 * @brief release the items of an array
 *
 * Releases the non-null items among items[0] to items[count - 1] and sets
 * those entries to null; the array itself is not released.
 *
 * @param items the array
 * @param count the number of entries to release
 * @errors ERROR_INVALID_PARAMETER (87) if items is null.
 */
ZEL_COMPUTERITEM_API void ZEL_CALL
ZelDeleteComputerItemArray(ZelComputerItem **items, int32_t count);

/**
 * @brief release a list and clear the pointer to it
 *
 * Releases the list *slot, its array and all its items, and sets *slot to
 * null. A null *slot does nothing.
 *
 * @param slot the address of the caller's pointer to the list
 * @errors ERROR_INVALID_PARAMETER (87) if slot is null.
 */
ZEL_COMPUTERITEM_API void ZEL_CALL
ZelDeleteComputerList(ZelComputerList **slot);

/* ---- Reading the text file -------------------------------------------- */

/**
 * @brief read a list file's computers into a caller's array
 *
 * Reads stream from its current position into items, which has room for
 * *count entries: sets those entries to null, fills them in file order and
 * sets *count to the number of items made. Stops at end of stream, at a read
 * error, or on the first line read once the array is full (that line is
 * dropped). Release the items with ZelDeleteComputerItemArray.
 *
 * @param stream the stream to read
 * @param items  the array to fill
 * @param count  its room on entry, the items made on return
 * @return 1, even when no item was made; 0, before reading, if an argument
 *         is null or *count is negative.
 * @errors ERROR_INVALID_PARAMETER (87) if an argument is null or *count is
 *         negative.
 */
ZEL_COMPUTERITEM_API int32_t ZEL_CALL
ZelCreateComputerItemArray(FILE *stream, ZelComputerItem **items,
                           int32_t *count);

/**
 * @brief read a list file's computers into a new list
 *
 * Reads up to ZEL_MAX_LIST_ITEMS items from stream into a new list stored
 * in *slot (over whatever it held). Release the list with
 * ZelDeleteComputerList.
 *
 * @param stream the stream to read, from its current position
 * @param slot   where the new list is stored
 * @return 1, or 0 with *slot null and nothing left allocated when a block
 *         cannot be had; 0 if an argument is null.
 * @errors ERROR_INVALID_PARAMETER (87) if an argument is null; when a block
 *         cannot be had, ZelCommon's code stands.
 * @par Example
 * Finds pc-a in the computers.txt of the current folder:
 * @include find_pc_a.c
 */
ZEL_COMPUTERITEM_API int32_t ZEL_CALL
ZelCreateComputerList(FILE *stream, ZelComputerList **slot);

/* ---- Finding ---------------------------------------------------------- */

/**
 * @name Finding
 * Lookups take any array of item pointers with its count: a list's items
 * and count, an array filled by ZelCreateComputerItemArray, or a flat
 * image. Null entries and null texts are skipped. They return the index of
 * the first match, or -1 (also for a null text or array, or count <= 0).
 * The count must not exceed the entries the array holds.
 */
/** @{ */

/**
 * @brief find a computer by its IP address
 *
 * First item whose ip equals ip byte for byte.
 *
 * @param ip    the IP address to find
 * @param items the array to search
 * @param count its number of items
 * @return the index of the first match, or -1.
 * @errors None: the last-error code is left alone.
 */
ZEL_COMPUTERITEM_API int32_t ZEL_CALL
ZelFindItem_EqualIP(const char *ip, ZelComputerItem *const *items,
                    int32_t count);

/**
 * @brief find a computer by its IP address or its name in any case
 *
 * First item whose ip equals text byte for byte, or whose name equals text
 * when A to Z are taken as a to z.
 *
 * @param text  the IP address or name to find
 * @param items the array to search
 * @param count its number of items
 * @return the index of the first match, or -1.
 * @errors None: the last-error code is left alone.
 */
ZEL_COMPUTERITEM_API int32_t ZEL_CALL
ZelFindItem_Similar(const char *text, ZelComputerItem *const *items,
                    int32_t count);

/** @} */

/* ---- Editing a list --------------------------------------------------- */

/**
 * @name Editing a list
 * Edits take a list of ZelCommon blocks whose items[count] is null, as every
 * list the library makes is; never a flat image. None sets a last-error
 * code of its own.
 */
/** @{ */

/**
 * @brief add a computer to a list, or rename the one with its IP address
 *
 * If no item has ip, appends a new item (the array grows to exactly
 * count + 2 entries); otherwise renames the first item with ip to name.
 * name may point into the list's own texts.
 *
 * @param list the list to edit
 * @param name the computer's name
 * @param ip   its IP address
 * @return 1, or 0 with the list unchanged when an argument is null or a
 *         block cannot be had.
 * @errors When a block cannot be had, ZelCommon's code stands.
 * @par Example
 * @include edit_list.c
 */
ZEL_COMPUTERITEM_API int32_t ZEL_CALL
ZelAddComputerItem(ZelComputerList *list, const char *name, const char *ip);

/**
 * @brief remove the computer with an IP address from a list
 *
 * Removes the first item with ip and closes the gap. unused must not be
 * null and is otherwise ignored.
 *
 * @param list   the list to edit
 * @param unused any text
 * @param ip     the IP address of the computer to remove
 * @return 1, also when nothing matched; 0 if an argument is null.
 * @errors None: the last-error code is left alone.
 */
ZEL_COMPUTERITEM_API int32_t ZEL_CALL
ZelRemoveComputerItem(ZelComputerList *list, const char *unused,
                      const char *ip);

/**
 * @brief remove the computer with an IP address or a name from a list
 *
 * Removes the first item that ZelFindItem_Similar finds for text.
 *
 * @param list the list to edit
 * @param text the IP address or name of the computer to remove
 * @return 1, also when nothing matched; 0 if an argument is null.
 * @errors None: the last-error code is left alone.
 */
ZEL_COMPUTERITEM_API int32_t ZEL_CALL
ZelRemoveComputerItem2(ZelComputerList *list, const char *text);

/** @} */

/* ---- Flat list image -------------------------------------------------- */

/**
 * @brief lay a list file's computers out as one flat image in a buffer
 *
 * Reads up to ZEL_MAX_LIST_ITEMS items from stream and lays them out in
 * buffer as one self-contained list: the buffer's start can then be read
 * as a ZelComputerList and searched with the lookups; it needs no release,
 * and holds absolute addresses, so it must not be moved. *size holds the
 * capacity in bytes on entry and, after success, the bytes used.
 *
 * @par Layout
 * With P the pointer width, H = sizeof(ZelComputerList) (16 or 24) and n
 * items whose texts take T bytes with their NULs, the image is: the header
 * (reserved and, on 64-bit, the padding after count are left as they
 * were), the pointer array at offset H (n + 1 entries, the last null), the
 * n records at H + P(n + 1), then each item's name and ip with their NULs.
 * Bytes used: H + P(n + 1) + 2Pn + T (32-bit: 20 + 12n + T). The call
 * succeeds when the capacity is at least H + P(n + 1) + max(4Pn, 2Pn + T)
 * (32-bit: the larger of 20 + 20n and 20 + 12n + T).
 *
 * @param stream the stream to read, from its current position
 * @param buffer where the image is laid out
 * @param size   the capacity on entry, the bytes used after success
 * @return 1; 0 for a null argument; 0, *size kept, when the buffer is too
 *         small.
 * @errors ERROR_INVALID_PARAMETER (87) for a null argument;
 *         ERROR_INSUFFICIENT_BUFFER (122), *size kept, when the buffer is
 *         too small.
 * @note A capacity from 0 to H - 1 fails before the stream is read.
 * Any other capacity, a negative one too, has the stream read first (to
 * its end, or one line past the ZEL_MAX_LIST_ITEMS-th item), and a failure
 * then leaves the stream there.
 * The call writes byte by byte, so any buffer alignment works for it; give
 * a pointer-aligned buffer to read the image through its records.
 * ZEL_FLAT_IMAGE_BOUND, below, gives a capacity that is always enough.
 * @par Example
 * @include flat_image.c
 */
ZEL_COMPUTERITEM_API int32_t ZEL_CALL
ZelText2BinComputerList(FILE *stream, void *buffer, int32_t *size);

/**
 * ZEL_FLAT_IMAGE_BOUND(bytes): a capacity with which ZelText2BinComputerList
 * succeeds on any stream that yields at most bytes bytes (a file's length
 * when read from its start, in binary or text mode), for this build's
 * pointer width. An int32_t, a constant expression when bytes is one; bytes
 * may have any integer type and is evaluated more than once; a negative
 * value counts as the largest.
 *
 * It is the room test above for the most a stream of that length can give:
 * with B = min(bytes, 16,773,120), n = min(4096, (B + 1) / 4) items and
 * T = B + (B + 4092) / 4095 text bytes; at most 16,826,388 bytes with 32-bit
 * pointers and 16,875,552 with 64-bit ones. For a list of host lines that
 * is 3 to 6 times the bytes used, since short lines could hold more items.
 * (The library's src/flat_image.cpp derives it.) */
#define ZEL_FLAT_IMAGE_BOUND(bytes) \
    ((int32_t)(ZEL_FLAT_IMAGE_P_ * (1u + 3u * ZEL_FLAT_IMAGE_N_(bytes)) + \
               sizeof(ZelComputerList) + \
               ZEL_FLAT_IMAGE_MAX_(2u * ZEL_FLAT_IMAGE_P_ * ZEL_FLAT_IMAGE_N_(bytes), \
                                   ZEL_FLAT_IMAGE_T_(bytes))))
/** @cond ZEL_BOUND_PARTS */
/* Its parts, computed in unsigned long (all below 2^25). */
#define ZEL_FLAT_IMAGE_P_ ((unsigned long)sizeof(ZelComputerItem *))
#define ZEL_FLAT_IMAGE_L_ (ZEL_MAX_LINE_BYTES + 0ul)
#define ZEL_FLAT_IMAGE_I_ (ZEL_MAX_LIST_ITEMS + 0ul)
#define ZEL_FLAT_IMAGE_B_(bytes) \
    ((uintmax_t)(bytes) / ZEL_FLAT_IMAGE_L_ < ZEL_FLAT_IMAGE_I_ ? (unsigned long)(bytes) \
                                                              : ZEL_FLAT_IMAGE_L_ * ZEL_FLAT_IMAGE_I_)
#define ZEL_FLAT_IMAGE_N_(bytes) \
    ((ZEL_FLAT_IMAGE_B_(bytes) + 1u) / 4u < ZEL_FLAT_IMAGE_I_ ? (ZEL_FLAT_IMAGE_B_(bytes) + 1u) / 4u \
                                                            : ZEL_FLAT_IMAGE_I_)
#define ZEL_FLAT_IMAGE_T_(bytes) \
    (ZEL_FLAT_IMAGE_B_(bytes) + (ZEL_FLAT_IMAGE_B_(bytes) + ZEL_FLAT_IMAGE_L_ - 3u) / ZEL_FLAT_IMAGE_L_)
#define ZEL_FLAT_IMAGE_MAX_(a, b) ((a) > (b) ? (a) : (b))
/** @endcond */

#ifdef __cplusplus
}
#endif

#endif /* ZEL_COMPUTER_ITEM_H */
