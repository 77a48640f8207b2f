# The two commands of the README: `make test` and `make demo`.
JOBS ?= $(shell nproc)

.PHONY: all deps build demo test test-native test-asan test-tsan bench clean

all: build

deps:
	@scripts/deps.sh

build: deps
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)

test-native: build
	ctest --preset dev

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan

test-tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS) --target core_threads
	ctest --preset tsan

# The gallery of every effect on the built-in picture.
demo: build
	build/dev/tools/zelwerk3 gallery build/gallery
	@echo "Open build/gallery/index.html in a browser."

# Every suite: native, the sanitizer builds.
test: test-native test-asan test-tsan
	@echo "All test suites passed."

bench: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	@for b in build/release/bench/*/bench_*; do echo "== $$b"; $$b --benchmark_counters_tabular=true || exit 1; done

clean:
	rm -rf build
