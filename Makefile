# Thin wrapper around CMake; see README.md.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=

.PHONY: run build test bench clean

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/fuzzytune $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DFUZZYTUNE_BENCH=ON -DFUZZYTUNE_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target fuzzytune_bench
	./build-bench/bench/fuzzytune_bench $(ARGS)

clean:
	rm -rf build build-bench build-asan
