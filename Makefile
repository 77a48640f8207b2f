# The two commands of the README: `make test` and `make demo`.
JOBS ?= $(shell nproc)

.PHONY: all deps build demo test test-native test-scalar test-asan test-tsan test-wine test-fuzz test-memcheck fuzz fuzz-build bench clean

all: build

deps:
	@scripts/deps.sh

build: deps
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)

test-native: build
	ctest --preset dev

# The same suite with the optimised kernels switched off: the scalar
# references alone must pass it too.
test-scalar: build
	ZELWERK3_SIMD=off ctest --preset dev

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan

test-tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS) --target core_threads
	ctest --preset tsan

# zelwerk3.dll and the export suite under Wine (skipped, with a message,
# when Wine cannot be had).
test-wine: deps
	@JOBS=$(JOBS) scripts/test-wine.sh

# The export fuzzer (clang, libFuzzer, ASan + UBSan): `make fuzz` runs it for
# FUZZ_SECONDS with FUZZ_WORKERS processes on a temporary copy of the seed
# corpus; test-fuzz replays the corpus and runs a short bounded session.
FUZZ_SECONDS ?= 300
FUZZ_WORKERS ?= 1
FUZZ_TEST_SECONDS ?= 90
FUZZER = build/fuzz/tests/fuzz/fuzz_exports

fuzz-build: deps
	@scripts/deps.sh clang libclang-rt-14-dev
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

fuzz: fuzz-build
	tests/fuzz/run_fuzz.sh $(FUZZER) $(FUZZ_SECONDS) $(FUZZ_WORKERS)

test-fuzz: fuzz-build
	ctest --preset fuzz
	tests/fuzz/run_fuzz.sh $(FUZZER) $(FUZZ_TEST_SECONDS) 1

# The export suites once more under valgrind memcheck (dev build).
test-memcheck: build
	@scripts/deps.sh valgrind
	cmake --preset dev
	ctest --preset memcheck

# The gallery of every effect on the built-in picture.
demo: build
	build/dev/tools/zelwerk3 gallery build/gallery
	@echo "Open build/gallery/index.html in a browser."

# Every suite: native (and with the optimised kernels off), the sanitizer
# builds, the fuzzer, memcheck, the Windows DLL under Wine.
test: test-native test-scalar test-asan test-tsan test-fuzz test-memcheck test-wine
	@echo "All test suites passed."

bench: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	@for b in build/release/bench/*/bench_*; do echo "== $$b"; $$b --benchmark_counters_tabular=true || exit 1; done

clean:
	rm -rf build
