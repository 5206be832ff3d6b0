# Warning sets. Every target of ours takes qbv_warnings; the module's own
# sources take qbv_strict_warnings as well. Warnings are errors everywhere.
add_library(qbv_warnings INTERFACE)
target_compile_options(qbv_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Werror)

add_library(qbv_strict_warnings INTERFACE)
target_compile_options(qbv_strict_warnings INTERFACE
    -Wconversion -Wsign-conversion -Wold-style-cast -Wcast-qual -Wnon-virtual-dtor
    -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wundef)
