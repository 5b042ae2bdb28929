# The two everyday commands: `make run` and `make test`. Each installs what is missing first.
JOBS ?= $(shell nproc)
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: run test test-quick test-one-process bench deps build-release build-asan build-tsan build-bench clean

deps:
	@tools/install-deps

build/release/CMakeCache.txt: | deps
	cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBATTLESIM_TESTS=OFF

build-release: deps build/release/CMakeCache.txt
	cmake --build build/release -j $(JOBS)

run: build-release
	build/release/battlesim $(ARGS)

build/asan/CMakeCache.txt: | deps
	cmake -S . -B build/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DBATTLESIM_SANITIZE=ON -DBATTLESIM_WERROR=ON -DBATTLESIM_BENCH=ON

build-asan: deps build/asan/CMakeCache.txt
	cmake --build build/asan -j $(JOBS)

test: build-asan
	cd build/asan && ctest --output-on-failure -j $(JOBS)

test-quick: build-asan
	cd build/asan && ctest --output-on-failure -j $(JOBS) -LE soak

# Every test in one process: no test may depend on a process of its own.
test-one-process: build-asan
	cd build/asan && ./battlesim_tests $(ARGS)

# ThreadSanitizer over what runs on the worker pool: `make build-tsan`, then in build/tsan run
# battlesim_tests --gtest_filter=... on the threaded tests.
build/tsan/CMakeCache.txt: | deps
	cmake -S . -B build/tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBATTLESIM_TSAN=ON -DBATTLESIM_BENCH=OFF

build-tsan: deps build/tsan/CMakeCache.txt
	cmake --build build/tsan -j $(JOBS)

build/bench/CMakeCache.txt: | deps
	cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DBATTLESIM_TESTS=OFF -DBATTLESIM_BENCH=ON

build-bench: deps build/bench/CMakeCache.txt
	cmake --build build/bench -j $(JOBS)

bench: build-bench
	build/bench/battlesim_bench $(ARGS)

clean:
	rm -rf build
