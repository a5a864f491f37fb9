# Reads the table of Linux processors, cmake/processors.txt: one row for each, its columns
# named in the table's comment. Included by the toolchain files, the top level and the release.
set(SQUARE_PROCESSOR_COLUMNS
    DEBIAN PRESET PROCESSOR STUBS TRIPLE QEMU CPU TESTED ELF CLASS ORDER READ OPENAT REG ARCHIVE
    RPM KERNEL RELEASE SYSTEM PACKAGE MACHINE VCPU CONSOLE DISK PCWORD NRWORD TRAP)

# SQUARE_PROCESSORS: the Debian architectures of the table, in its order.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/processors.txt SQUARE_PROCESSOR_ROWS REGEX "^[^#]")
set(SQUARE_PROCESSORS "")
foreach(row IN LISTS SQUARE_PROCESSOR_ROWS)
    string(REGEX MATCH "^[^ ]+" debian "${row}")
    list(APPEND SQUARE_PROCESSORS ${debian})
endforeach()

# Sets PREFIX_<COLUMN> from the row of the processor whose column KEY (DEBIAN, PROCESSOR) is
# VALUE; PREFIX_DEBIAN stays empty when there is none.
function(square_processor_row key value prefix)
    list(FIND SQUARE_PROCESSOR_COLUMNS ${key} key_index)
    set(${prefix}_DEBIAN "" PARENT_SCOPE)
    foreach(row IN LISTS SQUARE_PROCESSOR_ROWS)
        string(REGEX REPLACE " +" ";" fields "${row}")
        list(GET fields ${key_index} field)
        if(field STREQUAL value)
            foreach(column IN LISTS SQUARE_PROCESSOR_COLUMNS)
                list(FIND SQUARE_PROCESSOR_COLUMNS ${column} index)
                list(GET fields ${index} field)
                set(${prefix}_${column} ${field} PARENT_SCOPE)
            endforeach()
            return()
        endif()
    endforeach()
endfunction()
