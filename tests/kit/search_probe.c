/* A host that asks the kit to find the module with no path, built in a
 * folder of its own with no module beside it: the loader's search by the
 * bare name is the only place left. Prints the module found (exit 0) or
 * the kit's error (exit 1). */
#define TOLVAN_HOST_IMPLEMENTATION
#include "tolvan_host.h"

#include <stdio.h>

int main(void)
{
    TolvanModule module;
    if (tolvan_module_find(&module, NULL)) {
        printf("found %s\n", module.path);
        tolvan_module_close(&module);
        return 0;
    }
    printf("%s\n", module.error);
    return 1;
}
