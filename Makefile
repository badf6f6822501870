# make run    - install what is missing, build and start Tessaro Vanta
# make test   - install what is missing, build and run every test, then the
#               same tests built with AddressSanitizer and UBSan
# make bench  - build and run the benchmarks
# make fuzz   - build the fuzz targets with clang, ASan and UBSan and run each
#               for FUZZ_SECONDS (FUZZ_JOBS at once; FUZZ_TARGETS to pick some)
# scripts/ci-cost.sh N measures what `make test` costs from a fresh clone.
# Both builds are unity builds (cmake/TvBuildCost.cmake); a build without
# them, which finds a file that misses an include, is
#   make build BUILD_DIR=build-nounity CMAKE_ARGS=-DTV_UNITY_BUILD=OFF
# and scripts/unity-collisions.py lists file-local names that clash.
.PHONY: run test test-plain test-sanitize build-sanitize bench fuzz bootstrap build fixtures clean

BUILD_DIR ?= build
ASAN_BUILD_DIR ?= build-asan
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
FUZZ_TARGETS ?=
JOBS ?= $(shell nproc)
CMAKE_ARGS ?=
# Compile flags of the two builds. -g1 keeps line tables (file:line in
# backtraces and sanitizer reports) without variable information, which
# made objects and links several times larger; the sanitizer build runs at
# -O1, which ASan's own guidance suggests and which runs the tests much
# faster than -O0. For a debugging session: make build PLAIN_FLAGS='-O0 -g'.
PLAIN_FLAGS ?= -O2 -g1 -DNDEBUG
SANITIZE_FLAGS ?= -O1 -g1

export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
export CCACHE_COMPILERCHECK := content
# Precompiled headers: ccache cannot see the macros and time macros a
# precompiled header was made with, and the header is always newer than the
# compile that reads it.
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime

configure = cmake -S . -B $(1) -G Ninja -DTV_WERROR=ON $(2) $(CMAKE_ARGS) >/dev/null

bootstrap:
	@scripts/bootstrap.sh

build: bootstrap
	@$(call configure,$(BUILD_DIR),-DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$(PLAIN_FLAGS)" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$(PLAIN_FLAGS)")
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/tessaro-vanta

test-plain: build
	scripts/test-env.sh ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The test media are shared with the plain build's folder.
build-sanitize: bootstrap
	@$(call configure,$(ASAN_BUILD_DIR),-DCMAKE_BUILD_TYPE=Debug -DTV_SANITIZE=address$(,)undefined -DTV_BUILD_BENCH=OFF \
	  "-DCMAKE_C_FLAGS_DEBUG=$(SANITIZE_FLAGS)" "-DCMAKE_CXX_FLAGS_DEBUG=$(SANITIZE_FLAGS)" \
	  -DTV_FIXTURE_DIR=$(CURDIR)/$(BUILD_DIR)/fixtures)
	@cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)

# GCC 12's sanitizer runtime takes a loaded module's thread-local block that
# malloc placed 16 bytes into a page for the header of glibc before 2.25,
# reads the allocator's own words before it as the block's bounds, and the
# leak checker then faults scanning them at exit ("Tracer caught signal 11").
# Without the interception those blocks are ordinary heap blocks, reached
# from the thread's vector of them, and are scanned all the same.
test-sanitize: build-sanitize
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  scripts/test-env.sh ctest --test-dir $(ASAN_BUILD_DIR) --output-on-failure -j $(JOBS)

test: test-plain test-sanitize

bench: build
	cmake --build $(BUILD_DIR) --target run-benchmarks

fuzz:
	@TV_FUZZ=ON scripts/bootstrap.sh
	@$(call configure,$(FUZZ_BUILD_DIR),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTV_FUZZ=ON -DTV_SANITIZE=address$(,)undefined -DTV_BUILD_TESTS=OFF -DTV_BUILD_BENCH=OFF)
	@cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target tv_fuzzers
	FUZZ_JOBS=$(FUZZ_JOBS) fuzz/run-fuzzers.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(FUZZ_BUILD_DIR)

, := ,
