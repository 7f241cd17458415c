/* A plain C89 caller: the public header must be all it needs. */
#include "ZelComputerItem.h"

#include <stdio.h>
#include <string.h>

int main(void)
{
    ZelComputerItem *item = ZelCreateComputerItem("PC-A", "10.0.0.5");
    ZelComputerItem *items[1];
    ZelComputerList *list = NULL;
    char version[32];
    int failures = 0;

    items[0] = item;
    if (item == NULL || strcmp(item->name, "PC-A") != 0)
        ++failures;
    if (ZelFindItem_Similar("pc-a", items, 1) != 0)
        ++failures;
    ZelDeleteComputerItem(&item);
    if (item != NULL)
        ++failures;

    SetLastError(0);
    if (ZelCreateComputerList(NULL, &list) != 0 || GetLastError() != ERROR_INVALID_PARAMETER)
        ++failures;

    /* The string and the numbers come from one version. */
    sprintf(version, "%d.%d.%d", ZEL_COMPUTERITEM_VERSION_MAJOR,
        ZEL_COMPUTERITEM_VERSION_MINOR, ZEL_COMPUTERITEM_VERSION_PATCH);
    if (strcmp(version, ZEL_COMPUTERITEM_VERSION_STRING) != 0)
        ++failures;

    printf("%d passed, %d failed\n", 5 - failures, failures);
    return failures == 0 ? 0 : 1;
}
