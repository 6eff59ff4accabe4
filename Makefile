# Thin wrapper around CMake; see README.md.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=
PREFIX ?= /usr/local
# WERROR=ON makes every compiler warning an error (CI builds so).
WERROR ?= OFF

# Debian packages: what the program needs, what its Python module needs, and what only the
# tests, the example notebook and the benchmarks need. Missing ones are installed where this
# machine allows it (see scripts/ensure-packages).
PROGRAM_PACKAGES := g++ cmake make nlohmann-json3-dev zlib1g-dev libmpfr-dev \
  libpagmo-dev libboost-serialization-dev libtbb-dev libeigen3-dev libopenmpi-dev openmpi-bin
PYTHON_PACKAGES := pybind11-dev python3-dev python3-numpy
TEST_PACKAGES := libgtest-dev libbenchmark-dev libxml2-utils gcc clang libclang-rt-14-dev libfuzzylite-dev \
  octave octave-fuzzy-logic-toolkit gcc-arm-linux-gnueabihf qemu-user gcc-avr avr-libc simavr \
  slurm-wlm munge python3-pytest jupyter-nbconvert python3-ipykernel python3-matplotlib python3-cmaes \
  chromium python3-pil
# The cross-architecture runs (make cross): Debian's cross compilers and qemu-user. The other
# architectures' libraries are unpacked by scripts/cross-sysroot, not installed.
CROSS_ARCHS ?= arm64 armhf ppc64el s390x
CROSS_PACKAGES := g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-powerpc64le-linux-gnu g++-s390x-linux-gnu \
  qemu-user

.PHONY: build run test python install sweep cross bench deps configure compile clean

# The program alone: no tests, no manual page.
build:
	@scripts/ensure-packages $(PROGRAM_PACKAGES)
	@$(MAKE) --no-print-directory configure
	cmake --build "$(BUILD)" -j $(JOBS) --target fuzzytune

run: build
	"./$(BUILD)/fuzzytune" $(ARGS)

test: deps
	@$(MAKE) --no-print-directory compile
	cd "$(BUILD)" && ctest --output-on-failure -j $(JOBS) -LE cross

# The Python module alone, in $(BUILD)/python/: PYTHONPATH=$(BUILD)/python python3 -c 'import fuzzytune'
python:
	@scripts/ensure-packages $(PROGRAM_PACKAGES) $(PYTHON_PACKAGES)
	@$(MAKE) --no-print-directory configure
	cmake --build "$(BUILD)" -j $(JOBS) --target fuzzytune_python

# The long checks alone (label "sweep", also part of `make test`), e.g. sine and cosine
# against MPFR on 10^7 arguments, the documents' shown commands and the pictures in a browser.
sweep: deps
	@$(MAKE) --no-print-directory compile
	cd "$(BUILD)" && ctest --output-on-failure -L sweep

# The program built for other processors (CROSS_ARCHS, each in build-cross/ARCH) and run under
# qemu-user against this machine's bytes (label "cross"); an architecture that cannot be had
# here is skipped with the reason.
cross: deps
	@scripts/ensure-packages $(CROSS_PACKAGES)
	@$(MAKE) --no-print-directory compile
	@for arch in $(CROSS_ARCHS); do WERROR=$(WERROR) scripts/cross-build "$$arch" $(JOBS) || exit 1; done
	cd "$(BUILD)" && ctest --output-on-failure -j $(JOBS) -L cross

# The program, its manual page, the documentation and the Python module under PREFIX (bin/,
# share/man/man1/, share/doc/fuzzytune/, lib/python3.X/dist-packages/).
install:
	@scripts/ensure-packages $(PROGRAM_PACKAGES) $(PYTHON_PACKAGES)
	@$(MAKE) --no-print-directory configure
	cmake --build "$(BUILD)" -j $(JOBS) --target fuzzytune_installed
	cmake --install "$(BUILD)" --prefix "$(PREFIX)"

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DFUZZYTUNE_BENCH=ON -DFUZZYTUNE_TESTS=OFF \
	  -DFUZZYTUNE_WERROR=$(WERROR)
	cmake --build build-bench -j $(JOBS) --target fuzzytune_bench
	./build-bench/bench/fuzzytune_bench $(ARGS)

deps:
	@scripts/ensure-packages $(PROGRAM_PACKAGES) $(PYTHON_PACKAGES) $(TEST_PACKAGES)

configure:
	cmake -S . -B "$(BUILD)" -DCMAKE_BUILD_TYPE=Release -DFUZZYTUNE_WERROR=$(WERROR)

compile: configure
	cmake --build "$(BUILD)" -j $(JOBS)

clean:
	rm -rf build build-bench build-asan build-cross
