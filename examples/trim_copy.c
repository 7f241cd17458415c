/*
 * Copies a text, strips its line end in place and releases the copy.
 */
#include <stdio.h>
#include "ZelCommon.h"

int main(void)
{
    char *text = ZelStrDup("backup\r\n");
    if (text == NULL)
        return 1;
    printf("[%s]\n", ZelChomp(text));   /* [backup] */
    ZelFreeAndClear(&text, NULL);       /* text is NULL again */
    return text == NULL ? 0 : 1;
}
