# Second cross toolchain for the Windows build: Debian's clang and lld for
# x86_64-w64-windows-gnu, against the same MinGW-w64 headers, import
# libraries and GCC runtime (libstdc++, libgcc) as cmake/MingwW64Ucrt.cmake,
# linked against the Universal C Runtime with a static C++ runtime. It builds
# the module and the Windows test programs a second time, to keep the
# sources free of one compiler's habits; the shipped module is GCC's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QBV_MINGW_PREFIX x86_64-w64-mingw32)
set(QBV_CLANG_TARGET x86_64-w64-windows-gnu)
# clang does not find Debian's GCC folder for this target by itself.
set(QBV_MINGW_GCC_DIR /usr/lib/gcc/${QBV_MINGW_PREFIX}/12-win32)
if(NOT EXISTS ${QBV_MINGW_GCC_DIR}/include/c++)
    message(FATAL_ERROR "${QBV_MINGW_GCC_DIR}/include/c++ is missing: run scripts/install-deps")
endif()

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${QBV_CLANG_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${QBV_CLANG_TARGET})
set(CMAKE_SYSROOT /usr/${QBV_MINGW_PREFIX})
set(CMAKE_RC_COMPILER ${QBV_MINGW_PREFIX}-windres)
set(CMAKE_OBJCOPY ${QBV_MINGW_PREFIX}-objcopy CACHE FILEPATH "objcopy for the module's strip and debug link")
set(CMAKE_ADDR2LINE ${QBV_MINGW_PREFIX}-addr2line CACHE FILEPATH "addr2line for the debug file's test")
set(CMAKE_FIND_ROOT_PATH /usr/${QBV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# GCC's libstdc++ headers in place of clang's own search, for compiles only
# (the top-level CMakeLists.txt adds QBV_TOOLCHAIN_CXX_COMPILE_OPTIONS). _UCRT
# for C alone, as GCC's specs give it (their preprocessor line reaches C, not
# C++): libstdc++ was built with the headers' other mbstate_t, and C++ code
# that names it (std::filesystem's conversions) must match the library.
set(CMAKE_C_FLAGS_INIT "-D_UCRT")
set(QBV_TOOLCHAIN_CXX_COMPILE_OPTIONS
    -nostdinc++
    -isystem${QBV_MINGW_GCC_DIR}/include/c++
    -isystem${QBV_MINGW_GCC_DIR}/include/c++/${QBV_MINGW_PREFIX}
    -isystem${QBV_MINGW_GCC_DIR}/include/c++/backward)
# ucrtbase ahead of the msvcrt that the driver links by default, so that the
# C runtime's functions come from ucrtbase.dll; -static for libstdc++ and
# libgcc, as with GCC.
# A program's stack as GNU ld reserves it by default, 2 MiB (lld's default is
# 1 MiB, which the deep-folder walks of the path tests overflow).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -static -L${QBV_MINGW_GCC_DIR} -Wl,--stack,0x200000")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld -static -L${QBV_MINGW_GCC_DIR}")
set(CMAKE_C_STANDARD_LIBRARIES "-lucrtbase")
set(CMAKE_CXX_STANDARD_LIBRARIES "-lucrtbase")
# A LIBRARY_PATH of the machine's (another target's libraries) must not
# reach this link.
set(CMAKE_C_LINKER_LAUNCHER env -u LIBRARY_PATH)
set(CMAKE_CXX_LINKER_LAUNCHER env -u LIBRARY_PATH)

# Windows test programs run under Wine, through a wrapper that pins the prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run")
