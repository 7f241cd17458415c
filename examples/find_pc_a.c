/*
 * Reads computers.txt into a list, looks up pc-a and prints what it finds; the exit code is 0 only
 * when the lookup succeeds.
 */
#include <stdio.h>
#include "ZelComputerItem.h"

int main(void)
{
    FILE *file = fopen("computers.txt", "rb");   /* in the current folder */
    ZelComputerList *list = NULL;
    int made;
    int32_t at;
    if (file == NULL) {
        perror("computers.txt");
        return 1;
    }
    made = ZelCreateComputerList(file, &list);
    /* Closed before made is tested, so both outcomes release the stream. */
    fclose(file);
    if (!made)
        return 1;
    at = ZelFindItem_Similar("pc-a", list->items, list->count);
    if (at >= 0)
        printf("%s is %s\n", list->items[at]->name, list->items[at]->ip);
    ZelDeleteComputerList(&list);   /* list is NULL again */
    return at >= 0 ? 0 : 1;
}
