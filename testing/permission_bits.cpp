// The capabilities by which root passes over the permission bits, taken
// out of the bounding set: a program that root runs afterwards gets all
// capabilities but those (and the process loses them at once).
#include "testing/permission_bits.h"

#include <linux/capability.h>
#include <sys/prctl.h>

#include <cerrno>
#include <initializer_list>

bool holdToPermissionBits()
{
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        // EPERM: not root, and held to the bits already.
        if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0 && errno != EPERM)
            return false;
    }
    return true;
}
