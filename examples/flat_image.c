/*
 * Builds the whole list inside one malloc block sized from the file's length, then searches it in
 * place, so a single free releases everything.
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
    int made;
    if (file == NULL)
        return 1;
    if (fseek(file, 0, SEEK_END) != 0 || (bytes = ftell(file)) < 0) {
        fclose(file);
        return 1;
    }
    /* Measuring left the stream at its end; the text must be read from the start. */
    rewind(file);
    size = ZEL_FLAT_IMAGE_BOUND(bytes);   /* always enough */
    buffer = malloc((size_t)size);        /* aligned for the records */
    made = buffer != NULL && ZelText2BinComputerList(file, buffer, &size);
    fclose(file);
    /* Also reached when malloc failed, since free accepts a null pointer. */
    if (!made) {
        free(buffer);
        return 1;
    }
    image = (const ZelComputerList *)buffer;
    at = ZelFindItem_EqualIP("192.168.1.20", image->items, image->count);
    if (at >= 0)
        printf("%ld computers in %ld bytes; %s\n", (long)image->count, (long)size,
               image->items[at]->name);
    free(buffer);
    return at >= 0 ? 0 : 1;
}
