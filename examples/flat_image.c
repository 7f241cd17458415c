/*
 * Builds the whole list inside one block sized from the file's length, then searches it there.
 */
#include <stdio.h>
#include <stdlib.h>
#include "ZelComputerItem.h"

int main(void)
{
    FILE *file = fopen("computers.txt", "rb");
    long bytes;
    int32_t size;
    void *buffer;
    const ZelComputerList *image;
    int32_t at;
    if (file == NULL || fseek(file, 0, SEEK_END) != 0 || (bytes = ftell(file)) < 0)
        return 1;
    rewind(file);
    /* size goes in as the block's capacity and comes back as the bytes used, which the report
       prints. */
    size = ZEL_FLAT_IMAGE_BOUND(bytes);   /* always enough */
    buffer = malloc((size_t)size);        /* aligned for the records */
    if (buffer == NULL || !ZelText2BinComputerList(file, buffer, &size))
        return 1;
    fclose(file);
    image = (const ZelComputerList *)buffer;
    at = ZelFindItem_EqualIP("192.168.1.20", image->items, image->count);
    if (at >= 0)
        printf("%ld computers in %ld bytes; %s\n", (long)image->count, (long)size,
               image->items[at]->name);
    /* One free is enough: the records and texts lie inside the block. */
    free(buffer);
    return at >= 0 ? 0 : 1;
}
