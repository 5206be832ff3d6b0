# Wine's own sRGB profile for the native build's colour engine. Under Wine the
# module converts into the prefix's "srgb color space profile.icm", which Wine
# installs from a resource of its mscms.dll; the build takes the same bytes
# out of that DLL, so that a native capture of a CMYK document with a profile
# gives the very bytes of the module under Wine. Without Wine the engine falls
# back to Debian's sRGB.icc (and the capture tool says so).
if(QBV_WINDOWS)
    return()
endif()
find_file(QBV_WINE_MSCMS mscms.dll
    PATHS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/wine/x86_64-windows
          /usr/lib64/wine/x86_64-windows /opt/wine-stable/lib/wine/x86_64-windows
    NO_DEFAULT_PATH
    DOC "Wine's 64-bit colour management library, which carries Wine's sRGB profile")
set(QBV_WINE_SRGB_PROFILE ${PROJECT_BINARY_DIR}/color/wine-srgb.icm)
if(QBV_WINE_MSCMS)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    add_custom_command(OUTPUT ${QBV_WINE_SRGB_PROFILE}
        COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/pe/extract_wine_srgb.py
                ${QBV_WINE_MSCMS} ${QBV_WINE_SRGB_PROFILE}
        DEPENDS ${QBV_WINE_MSCMS} ${PROJECT_SOURCE_DIR}/tools/pe/extract_wine_srgb.py
                ${PROJECT_SOURCE_DIR}/tools/pe/pe_image.py
        COMMENT "Taking Wine's sRGB profile out of ${QBV_WINE_MSCMS}")
    add_custom_target(qbv_wine_srgb_profile ALL DEPENDS ${QBV_WINE_SRGB_PROFILE})
    add_dependencies(qbv_module qbv_wine_srgb_profile)
else()
    message(STATUS "Wine's mscms.dll not found: the native colour engine converts into Debian's sRGB profile")
endif()
set_property(SOURCE platform/native/ColorManagementNative.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS QBV_WINE_SRGB_PROFILE="${QBV_WINE_SRGB_PROFILE}")
