# The two commands of the README: `make test` and `make demo`.
JOBS ?= $(shell nproc)

.PHONY: all deps build demo test test-native test-scalar test-asan test-tsan test-wine bench clean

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

# The gallery of every effect on the built-in picture.
demo: build
	build/dev/tools/zelwerk3 gallery build/gallery
	@echo "Open build/gallery/index.html in a browser."

# Every suite: native, the sanitizer builds, the Windows DLL under Wine.
test: test-native test-scalar test-asan test-tsan test-wine
	@echo "All test suites passed."

bench: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	@for b in build/release/bench/*/bench_*; do echo "== $$b"; $$b --benchmark_counters_tabular=true || exit 1; done

clean:
	rm -rf build
