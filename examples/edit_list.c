/*
 * Reads a list from a file, adds, renames and removes computers in memory, then prints the result;
 * the file itself stays unchanged.
 */
#include <stdio.h>
#include "ZelComputerItem.h"

int main(void)
{
    FILE *file = fopen("computers.txt", "rb");
    ZelComputerList *list = NULL;
    int32_t i;
    int done;
    if (file == NULL || !ZelCreateComputerList(file, &list))
        return 1;
    fclose(file);
    done = ZelAddComputerItem(list, "new-host", "10.0.0.9")   /* appended */
        && ZelAddComputerItem(list, "router", "10.0.0.1")     /* renamed */
        && ZelRemoveComputerItem2(list, "pc-b");
    /* done guards the loop too, so nothing is printed after a failed edit. */
    for (i = 0; done && i < list->count; i++)
        printf("%s\t%s\n", list->items[i]->ip, list->items[i]->name);
    ZelDeleteComputerList(&list);
    return done ? 0 : 1;
}
