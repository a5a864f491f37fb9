/*
 * Turns an errno value into the program's I/O code through a single switch. Errors about names,
 * handles, access or space give fixed codes, while device-level ones go through a helper that adds
 * a device number to a base chosen by the hook flag. No state is kept, so the arguments alone
 * decide the result.
 */
#include "runtime/host/errors/posix_errors.h"

#include "runtime/io_status.h"

#include <errno.h>

namespace os {
namespace {

// Device error numbers, as the device-error hook receives them.
constexpr uint16_t WRITE_PROTECTED = 0;
constexpr uint16_t NOT_READY = 2;
constexpr uint16_t WRITE_FAULT = 10;
constexpr uint16_t READ_FAULT = 11;
constexpr uint16_t GENERAL_FAILURE = 12;

uint16_t device_failure(uint16_t device_error, bool device_hook_installed) {
    // NOT_READY (2) gives 152 with the hook installed and 21 without.
    return static_cast<uint16_t>((device_hook_installed ? rt::IO_DEVICE_ERROR_BASE : 19) +
                                 device_error);
}

} // namespace

uint16_t code_from_errno(int error, Request request, bool device_hook_installed) {
    switch (error) {
    case ENOENT:
        return 2; // file not found
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return 3; // path not found
    case EMFILE:
    case ENFILE:
        return 4; // too many open files
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
        return 5; // access denied
    case EBADF:
        return 6; // invalid handle
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return rt::IO_DISK_FULL;
    case EROFS:
        return device_failure(WRITE_PROTECTED, device_hook_installed);
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM // Linux's alone
    case ENOMEDIUM:
#endif
        return device_failure(NOT_READY, device_hook_installed);
    case EIO:
        // EIO does not tell which way the data was going, so `request` decides, here alone; open
        // and close share the general failure.
        return device_failure(request == Request::write  ? WRITE_FAULT
                              : request == Request::read ? READ_FAULT
                                                         : GENERAL_FAILURE,
                              device_hook_installed);
    default:
        // An errno of 0 lands here too, so call this only after a failure. The hook flag has no
        // effect: the code is 31 either way, as for EIO on an open without the hook (19 + 12).
        return FALLBACK_CODE;
    }
}

} // namespace os
