# Olvaren: the two commands that matter are `make run` and `make test`; both set up a fresh Debian 12 machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Seconds each native fuzz target runs under `make fuzz` (the test suite gives each a few).
FUZZ_SECONDS ?= 300

.PHONY: all setup configure build test fuzz run bench clean

all: build

setup:
	bash tools/setup.sh

configure: setup
	cmake -S . -B $(BUILD_DIR) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw32.cmake $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j$(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) -j$(JOBS) --output-on-failure --no-tests=error

fuzz: build
	bash tools/fuzz.sh all $(BUILD_DIR) $(FUZZ_SECONDS) $(JOBS)

run: build
	bash tools/run.sh $(BUILD_DIR)

bench: build
	bash tools/bench.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
