/*
 * Prints the computer that matches pc-a in a list read from computers.txt.
 */
#include <stdio.h>
#include "ZelComputerItem.h"

int main(void)
{
    FILE *file = fopen("computers.txt", "rb");
    ZelComputerList *list = NULL;
    int32_t at;
    if (file == NULL || !ZelCreateComputerList(file, &list))
        return 1;
    fclose(file);
    at = ZelFindItem_Similar("pc-a", list->items, list->count);
    if (at >= 0)
        printf("%s is %s\n", list->items[at]->name, list->items[at]->ip);
    ZelDeleteComputerList(&list);   /* list is NULL again */
    /* at is a plain index, so it can still be tested after the release. */
    return at >= 0 ? 0 : 1;
}
