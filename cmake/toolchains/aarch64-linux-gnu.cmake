# Cross build for 64-bit Arm Linux with Debian's cross toolchain and the arm64 packages installed beside the
# host's (./kx deps --arch arm64). The programs run under qemu-user: ctest starts each test through it, and
# the children that tests start find it registered for arm64 programs (binfmt_misc).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for the arm64 packages")
# Without -L: qemu then uses the arm64 loader and C library from the archive. With the cross toolchain's
# folder as prefix, an arm64 libc newer than that loader hangs in the first pthread_create.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)

# Libraries and headers of the target only; programs (python, objcopy's host tools) from the host.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
