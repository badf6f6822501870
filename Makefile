# make run    - install what is missing, build and start Tessaro Vanta
# make test   - install what is missing, build and run every test, then the
#               same tests built with AddressSanitizer and UBSan
# make bench  - build and run the benchmarks
.PHONY: run test test-plain test-sanitize bench bootstrap build fixtures clean

BUILD_DIR ?= build
ASAN_BUILD_DIR ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_ARGS ?=

export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
export CCACHE_COMPILERCHECK := content

configure = cmake -S . -B $(1) -G Ninja -DTV_WERROR=ON $(2) $(CMAKE_ARGS) >/dev/null

bootstrap:
	@scripts/bootstrap.sh

build: bootstrap
	@$(call configure,$(BUILD_DIR),-DCMAKE_BUILD_TYPE=RelWithDebInfo)
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/tessaro-vanta

test-plain: build
	scripts/test-env.sh ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-sanitize: bootstrap
	@$(call configure,$(ASAN_BUILD_DIR),-DCMAKE_BUILD_TYPE=Debug -DTV_SANITIZE=address$(,)undefined -DTV_BUILD_BENCH=OFF)
	@cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  scripts/test-env.sh ctest --test-dir $(ASAN_BUILD_DIR) --output-on-failure -j $(JOBS)

test: test-plain test-sanitize

bench: build
	cmake --build $(BUILD_DIR) --target run-benchmarks

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR)

, := ,
