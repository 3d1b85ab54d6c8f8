# Vistereon build entry points.  `make run` and `make test` do all set-up.
ASAN ?= 0
JOBS ?= $(shell nproc)
ifeq ($(ASAN),1)
BUILD_DIR ?= build-asan
# -O1 keeps the sanitized tree quick to build and still readable in a stack
# trace; benchmarks measure nothing useful under the sanitizers.
CMAKE_FLAGS += -DVISTEREON_ASAN=ON -DVISTEREON_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g"
else
BUILD_DIR ?= build
CMAKE_FLAGS += -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif
FUZZ_SECONDS ?= 60
FUZZ_DIR ?= build-fuzz

# Sanitizer settings for every process the suite starts (tests run the CLI and
# the program too).  The only suppressions are third-party caches, see the file.
# A failed allocation answers null, as it does outside the sanitizer, so the
# hostile tests check that a huge declared size is refused, not attempted.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:allocator_may_return_null=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: deps configure build run test check bench fuzz fuzz-build clean package help-screens

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/vistereon

RUN_SUITE = cd $(BUILD_DIR) && $(SANITIZER_ENV) SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x1024x24" \
	  ctest --output-on-failure -j $(JOBS) --timeout 600

test: build
	$(RUN_SUITE)

# The suite on the tree as it was last built, without set-up or building (CI
# runs it a second time as an ordinary user).
check:
	$(RUN_SUITE)

# The help's window pictures, retaken under a virtual display.
help-screens: build
	./scripts/take-help-screens.sh $(BUILD_DIR)

# The Debian package (CPack) in $(BUILD_DIR)/package/, then checked: its
# dependencies, its files, and its CLI run from the unpacked files.
package: help-screens
	rm -f $(BUILD_DIR)/package/vistereon_*.deb
	cd $(BUILD_DIR) && cpack -G DEB
	./scripts/check-package.sh $(BUILD_DIR)/package/vistereon_*.deb

bench: build
	./scripts/run-benchmarks.sh $(BUILD_DIR)

# libFuzzer targets (clang), one per reader of outside bytes, in their own tree.
fuzz-build: deps
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVISTEREON_FUZZ=ON -DVISTEREON_ASAN=ON -DVISTEREON_TESTS=OFF -DVISTEREON_BENCH=OFF \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzzers

fuzz: fuzz-build
	$(SANITIZER_ENV) ./scripts/run-fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf build build-asan build-fuzz
