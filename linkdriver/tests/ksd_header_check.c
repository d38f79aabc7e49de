/* The driver header compiles as C: the protocol library and other C callers include it. */
#include "ksd.h"

uint32_t KsdHeaderCheck(void) {
    uint32_t (*read)(KSDHANDLE, void*, uint32_t, uint32_t, uint32_t*, uint32_t) = KSDRead;
    return read != 0 && KSD_ERR_ACCESS == 0x1000010Du;
}
