/* A plain C89 caller: the public header must be all it needs. */
#include "ZelComputerItem.h"

#include <stdio.h>
#include <string.h>

/* The flat image bound is a constant expression in C89 too. */
typedef char flat_image_bound_is_a_constant[ZEL_FLAT_IMAGE_BOUND(0) > 0 ? 1 : -1];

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

    /* An empty stream needs the header and the closing entry; a negative
     * length counts as the largest. */
    if (ZEL_FLAT_IMAGE_BOUND(0) != (int32_t)(sizeof(ZelComputerList) + sizeof(ZelComputerItem *)) ||
        ZEL_FLAT_IMAGE_BOUND(-1) != ZEL_FLAT_IMAGE_BOUND(16773120L))
        ++failures;

    printf("%d passed, %d failed\n", 6 - failures, failures);
    return failures == 0 ? 0 : 1;
}
