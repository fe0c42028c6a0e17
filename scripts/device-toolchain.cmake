# The handheld: an ARM920T (ARMv4T, no floating-point unit) running Linux.
# Debian's armel cross compiler, static programs at fixed addresses (the
# compiler's default position-independent code costs a register and an
# indirection on every global the emulator touches), and the ARM libraries
# that scripts/setup unpacks into build-device/sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)

set(device_flags "-mcpu=arm920t -mfloat-abi=soft -fno-pie")
set(CMAKE_C_FLAGS_INIT "${device_flags}")
set(CMAKE_CXX_FLAGS_INIT "${device_flags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -no-pie")

if(NOT TOLVERN_DEVICE_SYSROOT)
  get_filename_component(TOLVERN_DEVICE_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/../build-device/sysroot ABSOLUTE)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOLVERN_DEVICE_SYSROOT)

# pkg-config answers from the ARM libraries' own files, with their paths
# inside the sysroot; the static archives are what the programs link.
set(ENV{PKG_CONFIG_LIBDIR} ${TOLVERN_DEVICE_SYSROOT}/usr/lib/arm-linux-gnueabi/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${TOLVERN_DEVICE_SYSROOT})
set(ENV{PKG_CONFIG_ALLOW_SYSTEM_CFLAGS} 1)
set(ENV{PKG_CONFIG_ALLOW_SYSTEM_LIBS} 1)
set(CMAKE_FIND_ROOT_PATH ${TOLVERN_DEVICE_SYSROOT} /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
# An archive is searched once, where it stands on the link line: zlib comes
# last, after libpng and minizip, which call it.
set(CMAKE_C_STANDARD_LIBRARIES ${TOLVERN_DEVICE_SYSROOT}/usr/lib/arm-linux-gnueabi/libz.a)
set(CMAKE_CXX_STANDARD_LIBRARIES ${TOLVERN_DEVICE_SYSROOT}/usr/lib/arm-linux-gnueabi/libz.a)

# Programs built here run on a PC under qemu-arm (tests, benchmarks).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
