// What fstat answers on s390x: the kernel's layout shared with others of this kind.
#pragma once

#include "runtime/host/linux/generic/kernel_stat_long_nlink.h"
