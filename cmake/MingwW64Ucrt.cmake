# Cross toolchain for the Windows module: MinGW-w64 (x86-64, win32 threads),
# linked against the Universal C Runtime and with a static C++ runtime, so the
# module imports only KERNEL32, ucrtbase and the system DLLs it asks for.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QBV_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QBV_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${QBV_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${QBV_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QBV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The compiler's own specs link msvcrt. A copy with ucrtbase in its place and
# _UCRT defined for the headers makes every program and the module UCRT ones.
set(QBV_UCRT_SPECS "${CMAKE_BINARY_DIR}/ucrt.specs")
if(NOT EXISTS "${QBV_UCRT_SPECS}")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpspecs
                    OUTPUT_VARIABLE qbv_specs RESULT_VARIABLE qbv_specs_result)
    if(NOT qbv_specs_result EQUAL 0 OR NOT qbv_specs MATCHES "-lmsvcrt")
        message(FATAL_ERROR "cannot derive UCRT specs from ${CMAKE_CXX_COMPILER} -dumpspecs")
    endif()
    string(REPLACE "-lmsvcrt" "-lucrtbase" qbv_specs "${qbv_specs}")
    string(REPLACE "*cpp:\n" "*cpp:\n-D_UCRT " qbv_specs "${qbv_specs}")
    file(WRITE "${QBV_UCRT_SPECS}" "${qbv_specs}")
endif()

set(CMAKE_C_FLAGS_INIT "-specs=${QBV_UCRT_SPECS}")
set(CMAKE_CXX_FLAGS_INIT "-specs=${QBV_UCRT_SPECS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Windows test programs run under Wine, through a wrapper that pins the prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run")
