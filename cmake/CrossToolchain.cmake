# A build for another processor with Debian's cross compiler, run under qemu-user:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/CrossToolchain.cmake -DFUZZYTUNE_CROSS_ARCH=arm64
#         -DFUZZYTUNE_CROSS_SYSROOT=DIR ...
# FUZZYTUNE_CROSS_ARCH is a Debian architecture (arm64, armhf, ppc64el, s390x); DIR holds its
# libraries as scripts/cross-sysroot unpacks them. The C library and libstdc++ are the cross
# compiler's own (/usr/<triplet>). Tests and the program's own runs in tests go through the
# emulator (CMAKE_CROSSCOMPILING_EMULATOR).
set(FUZZYTUNE_CROSS_ARCH "" CACHE STRING "Debian architecture of the cross build")
set(FUZZYTUNE_CROSS_SYSROOT "" CACHE PATH "Folder of the architecture's libraries (scripts/cross-sysroot)")
# try_compile projects see the same two settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FUZZYTUNE_CROSS_ARCH FUZZYTUNE_CROSS_SYSROOT)

if(FUZZYTUNE_CROSS_ARCH STREQUAL "arm64")
  set(triplet aarch64-linux-gnu)
  set(CMAKE_SYSTEM_PROCESSOR aarch64)
  set(qemu qemu-aarch64)
elseif(FUZZYTUNE_CROSS_ARCH STREQUAL "armhf")
  set(triplet arm-linux-gnueabihf)
  set(CMAKE_SYSTEM_PROCESSOR armv7l)
  set(qemu qemu-arm)
  # GCC notes that GCC 7.1 changed how some arguments are passed on ARM; everything here is
  # built by one compiler, so the note says nothing about this build.
  set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
elseif(FUZZYTUNE_CROSS_ARCH STREQUAL "ppc64el")
  set(triplet powerpc64le-linux-gnu)
  set(CMAKE_SYSTEM_PROCESSOR ppc64le)
  set(qemu qemu-ppc64le)
elseif(FUZZYTUNE_CROSS_ARCH STREQUAL "s390x")
  set(triplet s390x-linux-gnu)
  set(CMAKE_SYSTEM_PROCESSOR s390x)
  set(qemu qemu-s390x)
else()
  message(FATAL_ERROR "FUZZYTUNE_CROSS_ARCH: '${FUZZYTUNE_CROSS_ARCH}' is none of arm64, armhf, ppc64el, s390x")
endif()
if(NOT IS_DIRECTORY "${FUZZYTUNE_CROSS_SYSROOT}/usr/lib/${triplet}")
  message(FATAL_ERROR "FUZZYTUNE_CROSS_SYSROOT: '${FUZZYTUNE_CROSS_SYSROOT}' holds no ${triplet} libraries (scripts/cross-sysroot)")
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})

set(CMAKE_FIND_ROOT_PATH ${FUZZYTUNE_CROSS_SYSROOT} /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The libraries' own dependencies (TBB and Boost below the optimiser library) are found at link
# time and, through an RPATH that also holds for them (not a RUNPATH), at run time.
set(libs ${FUZZYTUNE_CROSS_SYSROOT}/usr/lib/${triplet}:${FUZZYTUNE_CROSS_SYSROOT}/lib/${triplet})
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${libs} -Wl,-rpath,${libs} -Wl,--disable-new-dtags")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,${libs}")

set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu} -L /usr/${triplet} CACHE STRING "The emulator that runs the build's programs")
