/*
 * zelcomputers - list and find the computers of a computer list file.
 *
 *   zelcomputers FILE                  print every computer
 *   zelcomputers FILE COMPUTER...      find each by IP address or name
 *   zelcomputers --image FILE [...]    the same, through a flat image
 *   zelcomputers --edit FILE           add, rename and remove, showing each
 *
 * Exit status: 0 when everything asked for was found, 1 when a computer
 * was not, 2 for a usage error or a file that cannot be read.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ZelComputerItem.h"

enum { EXIT_NOT_FOUND = 1, EXIT_TROUBLE = 2 };

static const char usage[] =
    "usage: zelcomputers [--image | --edit] FILE [COMPUTER...]\n"
    "\n"
    "Reads FILE, one computer per line: its IP address, a TAB, its name.\n"
    "With no COMPUTER, prints every computer read; otherwise finds each\n"
    "COMPUTER by IP address, or by name in any letter case.\n"
    "\n"
    "  --image   build the file's flat list image, report its size, and\n"
    "            search the image instead of a list\n"
    "  --edit    add a computer, rename it, remove it, printing the list\n"
    "  -h, --help  show this help\n"
    "\n"
    "Exit status: 0 all found, 1 a COMPUTER not found, 2 trouble.\n";

/* Takes a list's items or an image's, since both are arrays of item pointers. With a count of 0
   items is not read, so it may be null. */
static void print_items(ZelComputerItem *const *items, int32_t count)
{
    int32_t i;
    for (i = 0; i < count; ++i)
        printf("%-16s %s\n", items[i]->ip, items[i]->name);
    printf("(%ld computers)\n", (long)count);
}

/* A miss does not end the search: the remaining computers are still looked up, and a single miss
   is enough to make the status 1. Matches go to stdout and misses to stderr, so the two can be
   redirected apart. */
static int find_each(ZelComputerItem *const *items, int32_t count,
                     char **wanted, int n_wanted)
{
    int status = EXIT_SUCCESS;
    int i;
    if (n_wanted == 0) {
        print_items(items, count);
        return status;
    }
    for (i = 0; i < n_wanted; ++i) {
        int32_t at = ZelFindItem_Similar(wanted[i], items, count);
        if (at < 0) {
            fprintf(stderr, "zelcomputers: %s: no such computer\n", wanted[i]);
            status = EXIT_NOT_FOUND;
        } else {
            printf("%-16s %s\n", items[at]->ip, items[at]->name);
        }
    }
    return status;
}

static int run_list(FILE *file, char **wanted, int n_wanted)
{
    ZelComputerList *list = NULL;
    int status;
    if (!ZelCreateComputerList(file, &list)) {
        /* The error code is fetched as an argument, before fprintf runs and could change it. */
        fprintf(stderr, "zelcomputers: out of memory (error %u)\n",
                (unsigned)GetLastError());
        return EXIT_TROUBLE;
    }
    status = find_each(list->items, list->count, wanted, n_wanted);
    ZelDeleteComputerList(&list);
    return status;
}

static int run_image(FILE *file, char **wanted, int n_wanted)
{
    /* The call does not say how much it needs: start at 64 KiB and double,
     * reading the file again from its start each time. */
    int32_t capacity = 64 * 1024;
    /* Ends by returning after a successful build, by a break on an error that more room cannot
       cure, or when capacity turns negative. */
    while (capacity > 0) {
        void *buffer = malloc((size_t)capacity);
        /* Set afresh in each round, because the call takes the room available through size and
           hands back the bytes used. */
        int32_t size = capacity;
        int status;
        if (buffer == NULL)
            break;
        if (ZelText2BinComputerList(file, buffer, &size)) {
            const ZelComputerList *image = (const ZelComputerList *)buffer;
            printf("flat image: %ld bytes for %ld computers\n", (long)size,
                   (long)image->count);
            /* The search has to finish before the free, as the items and their texts lie in
               buffer. */
            status = find_each(image->items, image->count, wanted, n_wanted);
            free(buffer);
            return status;
        }
        free(buffer);
        /* Only a block that was too small is worth another round. The stream must also go back to
           its start, so an input that cannot seek, such as a pipe, gets one try. */
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || fseek(file, 0, SEEK_SET) != 0)
            break;
        /* Doubling stops before it would overflow: 1073741824 (1 GiB) is above INT32_MAX / 2,
           which is 1073741823, so after that try capacity becomes -1 and the loop ends. */
        capacity = capacity > INT32_MAX / 2 ? -1 : capacity * 2;
    }
    fprintf(stderr, "zelcomputers: cannot build the flat image\n");
    return EXIT_TROUBLE;
}

/* Changes only the list in memory. After a failed step the later edits are skipped through ok, but
   the list is still printed under each heading. */
static int run_edit(FILE *file)
{
    static const char ip[] = "10.99.0.1";
    ZelComputerList *list = NULL;
    int ok;
    if (!ZelCreateComputerList(file, &list)) {
        fprintf(stderr, "zelcomputers: out of memory\n");
        return EXIT_TROUBLE;
    }
    ok = ZelAddComputerItem(list, "new-host", ip);
    printf("after adding %s as new-host:\n", ip);
    print_items(list->items, list->count);
    /* The same IP address again, so this renames the computer instead of adding a second one. */
    ok = ok && ZelAddComputerItem(list, "renamed-host", ip);
    printf("after renaming %s to renamed-host:\n", ip);
    print_items(list->items, list->count);
    /* Finds the computer by name although the letter case differs. The first match is the one
       removed, so a computer of that name earlier in the file would go instead. */
    ok = ok && ZelRemoveComputerItem2(list, "RENAMED-HOST");
    printf("after removing RENAMED-HOST:\n");
    print_items(list->items, list->count);
    ZelDeleteComputerList(&list);
    return ok ? EXIT_SUCCESS : EXIT_TROUBLE;
}

int main(int argc, char **argv)
{
    enum { LIST, IMAGE, EDIT } mode = LIST;
    int arg = 1;
    FILE *file;
    int status;

    if (arg < argc && (strcmp(argv[arg], "-h") == 0 || strcmp(argv[arg], "--help") == 0)) {
        fputs(usage, stdout);
        return EXIT_SUCCESS;
    }
    if (arg < argc && strcmp(argv[arg], "--image") == 0) {
        mode = IMAGE;
        ++arg;
    } else if (arg < argc && strcmp(argv[arg], "--edit") == 0) {
        mode = EDIT;
        ++arg;
    }
    /* FILE has to come next: an unknown option, or a file name that begins with '-', gets the
       usage text. --edit takes FILE alone, so "--edit f x" is refused, with argc - arg being 4 - 2
       = 2. */
    if (arg >= argc || argv[arg][0] == '-' || (mode == EDIT && argc - arg != 1)) {
        fputs(usage, stderr);
        return EXIT_TROUBLE;
    }

    /* Binary mode hands the reader the file's bytes unchanged, CR included, on Windows too. */
    file = fopen(argv[arg], "rb");
    if (file == NULL) {
        fprintf(stderr, "zelcomputers: %s: cannot open\n", argv[arg]);
        return EXIT_TROUBLE;
    }
    /* Past FILE, so that argv + arg and argc - arg describe the computers to find, possibly none. */
    ++arg;
    if (mode == IMAGE)
        status = run_image(file, argv + arg, argc - arg);
    else if (mode == EDIT)
        status = run_edit(file);
    else
        status = run_list(file, argv + arg, argc - arg);
    fclose(file);
    return status;
}
