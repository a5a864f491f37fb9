// What fstat answers on i386: the kernel's layout shared with others of this kind.
#pragma once

#include "runtime/host/linux/generic/kernel_stat64.h"
