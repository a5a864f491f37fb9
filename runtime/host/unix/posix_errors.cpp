#include "runtime/host/unix/posix_errors.h"

#include "runtime/io_status.h"

#include <errno.h>

namespace os {

uint16_t code_from_errno(int error, Request request, bool device_hook_installed) {
    switch (error) {
    case ENOENT:
        return rt::IO_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return rt::IO_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
        return rt::IO_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
        return rt::IO_ACCESS_DENIED;
    case EBADF:
        return rt::IO_INVALID_HANDLE;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return rt::IO_DISK_FULL;
    case EROFS:
        return rt::device_error_code(rt::DEVICE_WRITE_PROTECTED, device_hook_installed);
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM // Linux's alone
    case ENOMEDIUM:
#endif
        return rt::device_error_code(rt::DEVICE_NOT_READY, device_hook_installed);
    case EIO:
        return rt::device_error_code(request == Request::write  ? rt::DEVICE_WRITE_FAULT
                                     : request == Request::read ? rt::DEVICE_READ_FAULT
                                                                : rt::DEVICE_GENERAL_FAILURE,
                                     device_hook_installed);
    default:
        return rt::IO_GENERAL_FAILURE;
    }
}

} // namespace os
