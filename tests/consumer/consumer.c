/* Reads the list named on the command line and finds a computer in it. */
#include <stdio.h>

#include "ZelCommon.h"
#include "ZelComputerItem.h"

int main(int argc, char **argv)
{
    FILE *file;
    ZelComputerList *list = NULL;
    int32_t at;
    char *scratch;

    if (argc != 3 || (file = fopen(argv[1], "rb")) == NULL)
        return 2;
    if (!ZelCreateComputerList(file, &list))
        return 2;
    fclose(file);
    at = ZelFindItem_Similar(argv[2], list->items, list->count);
    if (at >= 0)
        printf("%s %s\n", list->items[at]->ip, list->items[at]->name);
    ZelDeleteComputerList(&list);

    /* ZelCommon comes along with the library. */
    scratch = ZelStrDup("x");
    ZelFreeAndClear(&scratch, NULL);
    return at >= 0 && list == NULL ? 0 : 1;
}
