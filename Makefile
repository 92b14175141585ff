# The two commands: `make run` starts the tester, `make test` checks it.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan

.PHONY: all build asan test run bench dos clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVALIS_WERROR=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKORVALIS_SANITIZE=ON -DKORVALIS_WERROR=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# Everything built twice (plain, and with AddressSanitizer + UBSan), every
# test run in both; non-zero on any failure.
test: build asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

run: build
	cd examples && ../$(BUILD)/korvalis $(ARGS)

# Figures, not tests: a release build, every benchmark, one `bench:` line
# per figure.
bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build-bench -j $(JOBS)
	bench/run_bench.sh build-bench

# The tester as a real-mode DOS program for a 386 or later:
# $(BUILD)/dos/KORVALIS.COM, built with this machine's g++ -m16 and binutils.
dos:
	platform/dos/build.sh $(BUILD)/dos

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-bench
